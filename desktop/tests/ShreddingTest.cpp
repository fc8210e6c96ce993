/*
 * Runs the shred functions on real files in a temporary folder and checks what is left on disk.
 * Put gives each file its own name as content, so ExpectIntact can tell an untouched file from one
 * that was overwritten or removed. The tests go from single files, through a folder tree emptied
 * as ShredFiles then RemoveFolders, to the sweep of a work folder with holds. Symbolic links that
 * lead out of the shredded part recur throughout, because a followed link would destroy data
 * elsewhere.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop/Shredding.h"
#include "desktop/ViewerPaths.h"
#include "desktop/Wiper.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// A file that is missing or cannot be opened reads as an empty string. ExpectIntact then fails for
// it, since no name passed to it is empty.
std::string Bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

class ShreddingTest : public ::testing::Test {
 protected:
  // A file whose content is its own name, so that a survivor shows it was not touched.
  std::string Put(const std::string& name) {
    const std::string path = dir_ / name;
    // An ofstream does not create folders, so a name such as "tree/sub/deep/file.txt" needs its
    // parents made first.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << name;
    return path;
  }
  void ExpectIntact(const std::string& name) { EXPECT_EQ(Bytes(dir_ / name), name) << name; }
  // symlink_status looks at the link itself. With status(), a link whose target is gone would
  // count as missing, and a link to a folder as that folder.
  bool Exists(const std::string& name) const {
    return fs::symlink_status(dir_ / name).type() != fs::file_type::not_found;
  }

  testing::TempDir dir_;
};

TEST_F(ShreddingTest, ExactlyThePathsGiven) {
  Put("sel/*");
  Put("sel/a");
  Put("sel/b");
  Put("elsewhere/target");
  fs::create_symlink(dir_ / "elsewhere/target", dir_ / "sel/link");

  EXPECT_TRUE(ShredFiles({dir_ / "sel/*", dir_ / "sel/link"}, 2));
  EXPECT_FALSE(Exists("sel/*"));
  EXPECT_FALSE(Exists("sel/link"));
  ExpectIntact("sel/a");  // a name with "*" is not a pattern
  ExpectIntact("sel/b");
  ExpectIntact("elsewhere/target");  // a link goes, its target stays
}

TEST_F(ShreddingTest, AFailingFileDoesNotStopTheOthers) {
  const std::string first = Put("first");
  const std::string last = Put("last");
  const std::string fifo = dir_ / "fifo";
  // Opening a FIFO normally waits for the other end, so a shred that tried to open this one would
  // hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder");

  // The three entries that cannot be shredded stand between two good ones, so the removal of
  // "last" shows that the loop went on. One failure is enough to make the whole result false.
  EXPECT_FALSE(ShredFiles({first, fifo, dir_ / "missing", dir_ / "folder", last}, 1));
  EXPECT_FALSE(Exists("first"));
  EXPECT_FALSE(Exists("last"));
  EXPECT_TRUE(Exists("fifo"));  // neither opened nor removed
  EXPECT_TRUE(Exists("folder"));
  EXPECT_TRUE(ShredFiles({}, 1));
}

TEST_F(ShreddingTest, AReadOnlyFileIsShredded) {
  // Root writes whatever the mode says, so the shred runs as an unprivileged user.
  const fs::path folder = dir_.Path() / "own";
  fs::create_directory(folder);
  const std::string file = Put("own/read-only");
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  if (::geteuid() == 0) {
    // The unprivileged child must pass through both folders to reach the file, which takes the
    // execute bit for others on each.
    for (const auto& p : {dir_.Path().parent_path(), dir_.Path()})
      fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    // Removing a file needs write permission on its folder, so the folder changes owner along with
    // the file.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  }
  // Rights are dropped in a child process, so the test process keeps its own for the remaining
  // tests and the cleanup. The result of ShredFiles comes back as the exit code, 0 for success.
  testing::ChildProcess child([&] {
    testing::DropRootRights();
    return ShredFiles({file}, 1) ? 0 : 1;
  });
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_FALSE(Exists("own/read-only"));
}

TEST_F(ShreddingTest, ATreeWithLinksOutOfItEndsAndTouchesNothingOutside) {
  Put("tree/top.txt");
  Put("tree/sub/deep/file.txt");
  fs::create_directories(dir_ / "tree/empty/emptier");
  Put("outside/keep.txt");
  fs::create_directories(dir_ / "outside/empty");
  // Followed, these links would lead the walk to the root of the file system, round in a circle
  // through "..", and into a folder that must survive.
  fs::create_directory_symlink("/", dir_ / "tree/sub/root");
  fs::create_directory_symlink("..", dir_ / "tree/sub/up");
  fs::create_directory_symlink(dir_ / "outside", dir_ / "tree/out");

  // As a shred of the folder does it: its files, then its folders.
  const TFileList list = ExpandFileList({dir_ / "tree"});
  EXPECT_EQ(list.Files, (Strings{dir_ / "tree/sub/deep/file.txt", dir_ / "tree/top.txt"}));
  EXPECT_TRUE(ShredFiles(list.Files, 1));
  // Only folders that are empty by now can go: "sub/deep" has lost its file, while "sub" still
  // holds two links.
  RemoveFolders(list.Folders);

  EXPECT_FALSE(Exists("tree/top.txt"));
  EXPECT_FALSE(Exists("tree/sub/deep"));
  EXPECT_FALSE(Exists("tree/empty"));
  EXPECT_TRUE(Exists("tree/sub/up"));  // links inside are not the selection's files: the folders stay
  EXPECT_TRUE(Exists("tree/out"));
  ExpectIntact("outside/keep.txt");
  EXPECT_TRUE(Exists("outside/empty"));

  RemoveFolderTree(dir_ / "tree/out");  // a link named itself is not entered
  EXPECT_TRUE(Exists("outside/empty"));
}

TEST_F(ShreddingTest, WorkFolderSweepWithAllOff) {
  for (const char* name : {"TWF1000.zip", "X.ZIP", "a.zip.bak", "view.txt", "old.txt", "sub/inner.zip",
                           "sub/deeper/plain.txt", "kept/held.txt"})
    Put(std::string("work/") + name);
  fs::create_directories(dir_ / "work/empty");
  Put("outside/keep.txt");
  fs::create_directory_symlink("/", dir_ / "work/root");
  fs::create_directory_symlink("..", dir_ / "work/sub/up");
  fs::create_symlink(dir_ / "outside/keep.txt", dir_ / "work/sub/link.zip");
  ASSERT_EQ(::mkfifo((dir_ / "work/pipe").c_str(), 0600), 0);

  const auto now = TWorkFolderHolds::Clock::now();
  TWorkFolderHolds holds;
  // A hold 30 seconds old still protects its file. One exactly kGrace old does not, so the grace
  // ends at the limit itself.
  holds.Hold(dir_ / "work/view.txt", now - std::chrono::seconds(30));
  holds.Hold(dir_ / "work/old.txt", now - TWorkFolderHolds::kGrace);  // its grace is over
  holds.Hold(dir_ / "work/kept/held.txt", now);

  EXPECT_TRUE(ShredWorkFolder(dir_ / "work/", false, 1, holds, now));
  // Of the regular files with "zip" in their names only TWF1000.zip stays. X.ZIP, a.zip.bak and
  // sub/inner.zip are swept.
  for (const char* spared : {"TWF1000.zip", "view.txt", "kept/held.txt"})
    ExpectIntact(std::string("work/") + spared);
  for (const char* gone : {"X.ZIP", "a.zip.bak", "old.txt", "sub", "empty", "root"})
    EXPECT_FALSE(Exists(std::string("work/") + gone)) << gone;
  EXPECT_TRUE(Exists("work/pipe"));
  ExpectIntact("outside/keep.txt");

  EXPECT_TRUE(ShredWorkFolder(dir_ / "work", true, 1, holds, now));  // all on: everything goes
  EXPECT_EQ(ListFolder(dir_ / "work"), Strings{});
  EXPECT_TRUE(Exists("work"));
  ExpectIntact("outside/keep.txt");

  holds.Expire(now + TWorkFolderHolds::kGrace);
  // The question is put for now, when a hold taken at now would still count. The answer false
  // therefore shows that Expire dropped the entry.
  EXPECT_FALSE(holds.IsHeld(dir_ / "work/kept/held.txt", now));
  EXPECT_TRUE(ShredWorkFolder(dir_ / "never-made", true, 1));
  fs::create_directory_symlink(dir_ / "outside", dir_ / "work-link");
  // A trailing slash makes the system resolve the link to its target, so this form must be refused
  // as well. A folder that was never made, by contrast, counts as success.
  EXPECT_FALSE(ShredWorkFolder(dir_ / "work-link/", true, 1));
  ExpectIntact("outside/keep.txt");
}

}  // namespace
}  // namespace tesser
