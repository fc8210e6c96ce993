// Temporary files named by their owner's prefix.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "mail/TempFileStream.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

// Each name is the two-letter prefix plus six more characters, which is why 8 is expected below.
TEST(TempFileStreamPrefixTest, PrefixedFilesAreUniquePrivateAndRemovedWithTheirFolders) {
  std::set<std::string> paths;
  {
    TTempFileStream first("CS");
    TTempFileStream second("CS");
    for (const TTempFileStream* stream : {&first, &second}) {
      const fs::path path = stream->Path();
      const std::string name = path.filename().string();
      EXPECT_TRUE(name.starts_with("CS")) << name;
      EXPECT_EQ(name.size(), 8u) << name;
      struct stat st {};
      // lstat does not follow links, so a symbolic link put in the file's place would fail the
      // regular-file check.
      ASSERT_EQ(::lstat(path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      ASSERT_EQ(::lstat(path.parent_path().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      paths.insert(path.string());
    }
    // The set drops duplicates, so a size of 2 proves that the two streams share no path.
    EXPECT_EQ(paths.size(), 2u);
    first.WriteBuffer("data", 4);
    first.SetPosition(0);
    char back[4] = {};
    first.ReadBuffer(back, 4);
    EXPECT_EQ(std::string(back, 4), "data");
  }
  // Both streams went out of scope above, so this checks what their destructors did. A missing
  // parent folder also means the file is gone.
  for (const std::string& path : paths) EXPECT_FALSE(fs::exists(fs::path(path).parent_path())) << path;
}

TEST(TempFileStreamPrefixTest, APrefixThatNamesAFolderIsRefused) {
  // With its slash, this prefix would place the file outside the folder made for it.
  EXPECT_THROW(TTempFileStream("../CS"), EFOpenError);
}

}  // namespace
}  // namespace tesser
