// Mail composed for sending (leading dots doubled, a "." line at the end) reads back as it was written.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "mail/LineStream.h"
#include "mail/Message.h"
#include "mail/SMTPFile.h"
#include "mail/tests/TestHelpers.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using Lines = std::vector<std::string>;

// EndReached is tested after NextLine, so the text returned by the call that meets the end is
// dropped. Real empty lines are kept, and so is a last line without a line end.
Lines Read(TLineStream& stream) {
  Lines lines;
  for (std::string line = stream.NextLine(); !stream.EndReached(); line = stream.NextLine())
    lines.push_back(line);
  return lines;
}

// Each case reads its stream twice, because the form must change which lines come out and not only
// the returned flag.
TEST(TransmissionFormTest, LineStreamTakesTheFormOnlyWhenItIsOne) {
  struct Case {
    const char* name;
    std::string input;
    bool form;
    Lines lines;
  };
  // In the true cases one leading dot is removed, so "...NET" becomes "..NET", and the closing dot
  // line is not delivered. In the false cases the text comes back unchanged, doubled dots
  // included: "..a" stays "..a".
  const Case cases[] = {
      {"dots doubled, ended by a dot line", "a\r\n..\r\n...NET\r\n.\r\n\r\n", true, {"a", ".", "..NET"}},
      {"LF only", "..x\n.\n", true, {".x"}},
      {"nothing after the dot line is read", "a\r\n.\r\n", true, {"a"}},
      {"a single dot elsewhere: not the form", "a\r\n.x\r\n.\r\n", false, {"a", ".x", "."}},
      {"no dot line at the end", "..a\r\nb\r\n", false, {"..a", "b"}},
      {"a dot line before the end", "a\r\n.\r\nb\r\n", false, {"a", ".", "b"}},
      {"two dot lines", ".\r\n.\r\n", false, {".", "."}},
      {"a last dot line without its line end", "..a\r\nb\r\n.", false, {"..a", "b", "."}},
      {"empty", "", false, {}},
  };
  for (const Case& c : cases) {
    TLineStream stream{std::string_view(c.input)};
    // This has to come before the first Read, since it decides whether that reading removes dots
    // and stops at the dot line.
    EXPECT_EQ(stream.ReadTransmissionForm(), c.form) << c.name;
    EXPECT_EQ(Read(stream), c.lines) << c.name;
    stream.Reset();  // the form holds for a second reading too
    EXPECT_EQ(Read(stream), c.lines) << c.name;
  }
}

class TransmissionFormCompose : public testing::FixedContentTypesTest {};

TEST_F(TransmissionFormCompose, ComposedForSendingDecodesToEveryBodyLine) {
  // A bare "." would end the message early if it were not doubled. ". " differs from it only by a
  // space, and the empty line must not be lost.
  const Lines body = {"Hi,", ".", "..", ".NET", "...", "", "a.b", ". ", "end"};
  testing::TempDir dir;
  const std::string file = dir / "notes.txt";
  { std::ofstream(file, std::ios::binary) << "attached text"; }
  for (const bool withFile : {false, true}) {
    TSMTPFile smtp;
    smtp.SetFromEmail("sender@example.com");
    smtp.SetHdrTo("to@example.com");
    smtp.SetHdrSubject("dots");
    smtp.BodyLines = body;
    if (withFile) smtp.SetEmailFiles({file});
    MemoryStream composed;
    ASSERT_TRUE(smtp.ComposeToStream(composed));

    TmsMessage message;
    // Composing leaves the position after the written bytes, so loading has to start again from 0.
    composed.SetPosition(0);
    message.LoadFromStream(composed);
    EXPECT_EQ(message.Body(), body) << withFile;
    EXPECT_EQ(message.Subject(), "dots");
    // The count is asserted before Items(0) is used, so a missing attachment stops the test here.
    ASSERT_EQ(message.Attachments().Count(), withFile ? 1 : 0);
    if (withFile) {
      EXPECT_EQ(message.Attachments().Items(0).FileName(), "notes.txt");
      EXPECT_EQ(message.Attachments().Items(0).Data().ToString(), "attached text");
    }
  }
}

}  // namespace
}  // namespace tesser
