#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/UUArchiveReader.h"
#include "desktop/tests/ArchiveBed.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using testing::FolderNames;
using testing::Slurp;
using testing::TempDir;

TEST(UULine, BlanksReadAsZeroAndShortLinesAreFilled) {
  struct Case {
    std::string line;
    std::string prepared;
  };
  const Case cases[] = {
      {"#86)C", "#86)C"},           // "abc" as written
      {"#86)C!!", "#86)C"},         // characters past the count are dropped
      {"#86", "#86``"},             // filled with zero bits
      {"( 86( ", "(`86(````````"},  // blanks for zero, trailing blanks dropped by a mailer
      {"`", "`"},                   // the closing zero-length line
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PrepareUULine(c.line), c.prepared) << c.line;
}

TEST(UUReader, ABadLineFailsItsEntryOnlyAndTheEntryCountIsCapped) {
  TempDir dest;
  MemoryStream in(std::string("begin 644 bad.bin\n#8~)C\nend\nbegin 644 good.bin\n#86)C\nend\n"));
  TUUArchiveReader reader(in);
  TExtractSink sink(dest.Path().string(), true);
  reader.Extract(nullptr, sink);
  EXPECT_EQ(sink.FirstError(), "Cannot extract bad.bin: Invalid Character");
  EXPECT_EQ(FolderNames(dest.Path()), std::vector<std::string>{"good.bin"});
  EXPECT_EQ(Slurp(dest / "good.bin"), "abc");

  // Refused entries count too, so a flood of them ends the run before the good one.
  std::string flood;
  for (std::size_t i = 0; i < kMaxExtractEntries; ++i) flood += "begin 644 ../x\nend\n";
  flood += "begin 644 late.txt\n#86)C\nend\n";
  MemoryStream many(flood);
  TUUArchiveReader many_reader(many);
  EXPECT_THROW(many_reader.List(), EArchiveError);
  TExtractSink capped(dest.Path().string(), true);
  many_reader.Extract(nullptr, capped);
  EXPECT_TRUE(capped.Stopped());
  EXPECT_EQ(FolderNames(dest.Path()), std::vector<std::string>{"good.bin"});
}

}  // namespace
}  // namespace tesser
