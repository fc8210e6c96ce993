/*
 * Checks how raw FTP listing lines turn into viewer entries, first from strings and then through a
 * listing file on disk. ParseFTPListing takes text and the parent folder's path and yields entries
 * with a kind, a lower-cased shown name and a full path below that parent. ReadFTPListing reads
 * such lines from a file under a line cap and a total cap, then deletes the file, so one download
 * can be read once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/FtpListing.h"
#include "desktop/tests/ArchiveBed.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using testing::WriteText;

// A link is cut at its " -> " before the last word is taken, so "my docs -> /var/a b" gives docs
// and not b. A name that is ".", ".." or holds a slash gives no entry, because it would not lie
// directly below the parent.
TEST(FtpListingTest, LinesBecomeFoldersAndFilesNamedByTheirLastWord) {
  struct Case {
    const char* line;
    const char* parent;
    int kind;  // -1: skipped
    const char* shown;
    const char* full_path;
  };
  const Case cases[] = {
      {"drwxr-xr-x 2 u g 4096 Jan 1 00:00 Docs", "", vkFTPFolder, "docs", "Docs"},
      {"drwxr-xr-x 2 u g 4096 Jan 1 00:00 Docs", "Pub/Sub", vkFTPFolder, "docs", "Pub/Sub/Docs"},
      {"drwxr-xr-x   2 root root 4096 Dec 13 04:25 My Notes\r", "", vkFTPFolder, "notes", "Notes"},
      {"-rw-r--r--   1 root root    3 Dec 13 04:25 A.TXT", "x", vkFTPFile, "a.txt", "x/A.TXT"},
      {"lrwxrwxrwx   1 root root    6 Dec 13 04:25 docs -> /var/x", "", vkFTPFolder, "docs", "docs"},
      {"lrwxrwxrwx   1 root root    6 Dec 13 04:25 my docs -> /var/a b", "", vkFTPFolder, "docs", "docs"},
      {"drwxr-xr-x 2 u g 4096 Jan 1 00:00 .", "", -1, "", ""},
      {"drwxr-xr-x 2 u g 4096 Jan 1 00:00 ..", "", -1, "", ""},
      {"lrwxrwxrwx 1 u g 6 Jan 1 00:00 up -> ..", "", vkFTPFolder, "up", "up"},
      {"lrwxrwxrwx 1 u g 6 Jan 1 00:00 a/b", "", -1, "", ""},
      {"-rw-r--r-- 1 u g 6 Jan 1 00:00 ../../etc", "", -1, "", ""},
      {"drwxr-xr-x 2 u g 4096 Jan 1 00:00 ", "", -1, "", ""},
      {"total 12", "", -1, "", ""},
      {"crw-rw-rw- 1 root root 1, 3 Jan 1 00:00 null", "", -1, "", ""},
      {"drwx", "", -1, "", ""},
  };
  for (const Case& c : cases) {
    const std::vector<TFTPListingEntry> entries = ParseFTPListing(c.line, c.parent);
    if (c.kind < 0) {
      EXPECT_TRUE(entries.empty()) << c.line;
      continue;
    }
    ASSERT_EQ(entries.size(), 1u) << c.line;
    EXPECT_EQ(entries[0].Kind, c.kind) << c.line;
    EXPECT_EQ(entries[0].Shown, c.shown) << c.line;
    EXPECT_EQ(entries[0].FullPath, c.full_path) << c.line;
  }
  // The explicit length 33 keeps the NUL after "a" in the string; without it the text would end
  // before the NUL and parse as a plain file a.
  EXPECT_TRUE(ParseFTPListing(std::string("-rw-r--r-- 1 u g 6 Jan 1 00:00 a\0b", 33), "").empty());
}

TEST(FtpListingTest, FileIsReadInOrderCappedAndDeleted) {
  tesser::testing::TempDir dir;
  const std::string file = dir / "FTPDir";
  // 31 characters of prefix plus a name as long as the cap put this line over the limit whatever
  // the cap is. It is dropped alone: the line after it must still come through.
  const std::string long_line = "-rw-r--r-- 1 u g 6 Jan 1 00:00 " + std::string(kMaxFTPListingLine, 'x');
  WriteText(file, "total 3\r\ndrwxr-xr-x 2 u g 4096 Jan 1 00:00 B\r\n" + long_line +
                      "\r\n-rw-r--r-- 1 u g 6 Jan 1 00:00 a\r\n");
  const std::vector<TFTPListingEntry> entries = ReadFTPListing(file, "");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Name, "B");
  EXPECT_EQ(entries[1].Name, "a");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(ReadFTPListing(file, "").empty()) << "missing";

  // Lines past the cap are not read.
  std::string big;
  const std::string line = "-rw-r--r-- 1 u g 6 Jan 1 00:00 f\r\n";
  while (big.size() < kMaxFTPListingBytes) big += line;
  WriteText(file, big + "-rw-r--r-- 1 u g 6 Jan 1 00:00 last\r\n");
  const std::vector<TFTPListingEntry> capped = ReadFTPListing(file, "");
  // Integer division gives the lines that fit whole. A line is 34 bytes, so a cap of 100 would
  // give 2, with the third cut off and dropped.
  EXPECT_EQ(capped.size(), kMaxFTPListingBytes / line.size()) << "whole lines only";
  EXPECT_EQ(capped.back().Name, "f");
}

}  // namespace
}  // namespace tesser
