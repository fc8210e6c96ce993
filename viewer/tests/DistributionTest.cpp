// The "DIST" start's logon from its parameters and its message text file.
#include "viewer/Distribution.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/Stream.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

TEST(DistributionTest, TheLogonComesFromTheParametersOrStandardInput) {
  struct Case {
    std::vector<std::string> words;
    const char* input;
    const char* user;
    const char* password;
  } cases[] = {
      {{"Joe", "Bloggs", "pw"}, "", "Joe Bloggs", "pw"},
      {{"Joe", "pw"}, "", "Joe", "pw"},
      // One word only: the engine asks.
      {{"Joe"}, "", "", ""},
      {{}, "", "", ""},
      // "-": one line of standard input, its line end left off; the rest stays unread.
      {{"Joe", "Bloggs", "-"}, "my secret\r\nmore\n", "Joe Bloggs", "my secret"},
      {{"Joe", "-"}, "", "Joe", ""},
  };
  for (const Case& c : cases) {
    std::istringstream input(c.input);
    const TSessionRecord record = DistribSession(c.words, input);
    EXPECT_EQ(record.Name, c.user);
    EXPECT_EQ(record.Password, c.password);
  }
  // Each cut to 80 characters, also from the input.
  std::istringstream input(std::string(100, 'p') + "\n");
  const TSessionRecord record = DistribSession({std::string(50, 'a'), std::string(50, 'b'), "-"}, input);
  EXPECT_EQ(record.Name, std::string(50, 'a') + " " + std::string(29, 'b'));
  EXPECT_EQ(record.Password, std::string(80, 'p'));
  EXPECT_EQ(DistribSession({"u", std::string(90, 'x')}, input).Password, std::string(80, 'x'));
}

TEST(DistributionTest, TheTextFileHoldsTheSubjectAndTheBodyAndIsReplacedWhole) {
  testing::TempDir dir;
  const std::string path = (dir.Path() / kDistribFileName).string();
  EXPECT_FALSE(ReadDistribText(path).has_value());

  std::ofstream(path, std::ios::binary) << "Hi\r\nHere is my key.\r\n\r\nJoe\r\n";
  std::optional<TDistribText> text = ReadDistribText(path);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->Subject, "Hi");
  EXPECT_EQ(text->Body, (std::vector<std::string>{"Here is my key.", "", "Joe"}));

  // Written back and read again: the same, the subject once.
  SaveDistribText(path, *text);
  const std::optional<TDistribText> again = ReadDistribText(path);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->Subject, "Hi");
  EXPECT_EQ(again->Body, text->Body);

  // An empty file: no subject, no body; a file too large is refused.
  std::ofstream(path, std::ios::binary | std::ios::trunc);
  EXPECT_EQ(ReadDistribText(path)->Subject, "");
  std::ofstream(path, std::ios::binary) << std::string(kMaxDistribTextSize + 1, 'x');
  EXPECT_THROW(ReadDistribText(path), EFOpenError);
}

}  // namespace
}  // namespace tesser
