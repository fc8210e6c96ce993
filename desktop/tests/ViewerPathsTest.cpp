/*
 * Checks the viewer's path helpers against real files, folders, links and pipes in a temporary
 * folder, and against plain strings for which nothing is created on disk. The fixture supplies the
 * folder and two helpers, one turning a short name into a full path and one creating a file there
 * together with its parent folders. A test first builds its small tree and then compares whole
 * path strings, their order included.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/ViewerPaths.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class ViewerPathsTest : public ::testing::Test {
 protected:
  std::string At(const std::string& name) const { return dir_ / name; }
  void File(const std::string& name) {
    fs::create_directories(fs::path(At(name)).parent_path());
    std::ofstream(At(name)) << name;
  }

  testing::TempDir temp_;
  // Canonical, so that a link in the temporary folder's own path cannot make expected and returned
  // strings differ. Members are initialized in order of declaration: temp_ has to come before this
  // one, and dir_, which refers to it, after.
  fs::path dir_path_ = fs::canonical(temp_.Path());
  struct Dir {
    const fs::path& path;
    std::string operator/(const std::string& name) const { return (path / name).string(); }
  } dir_{dir_path_};
};

TEST_F(ViewerPathsTest, ClassifyPath) {
  for (const char* name :
       {"a.twf", "b.ZIP", "c.cab", "d.arj", "e.arc", "f.Uue", "g.lnk", "h.txt", "noext", "zip"})
    File(name);
  fs::create_directory(At("folder.zip"));
  fs::create_symlink(At("h.txt"), At("link.txt"));
  ::mkfifo(At("pipe.zip").c_str(), 0600);

  // What is on disk counts before the name: folder.zip is a folder, and missing.zip, being absent,
  // a plain file. The pipe goes by its extension, and the name "zip" has no dot and so no
  // extension.
  const std::pair<const char*, TViewerItemKind> cases[] = {
      {"a.twf", vkEncryptedArchive},
      {"b.ZIP", vkZip},
      {"c.cab", vkCab},
      {"d.arj", vkArj},
      {"e.arc", vkArc},
      {"f.Uue", vkUue},
      {"g.lnk", vkShortcut},
      {"h.txt", vkFile},
      {"noext", vkFile},
      {"zip", vkFile},
      {"missing.zip", vkFile},
      {"folder.zip", vkFolder},
      {"link.txt", vkShortcut},
      {"pipe.zip", vkZip},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(ClassifyPath(At(name)), kind) << name;
}

TEST_F(ViewerPathsTest, ResolveShortcut) {
  File("sub/target.txt");
  fs::create_symlink("sub/target.txt", At("relative"));
  fs::create_symlink(At("relative"), At("two"));
  fs::create_symlink("gone", At("dangling"));
  fs::create_symlink("loop", At("loop"));
  File("plain.lnk");
  // chain1 points at the file and each later link at the one before it, so chainN takes N steps. A
  // chain of kMaxLinkChain still resolves; one link more gives the empty result.
  std::string previous = At("sub/target.txt");
  for (int i = 1; i <= kMaxLinkChain + 1; ++i) {
    const std::string link = At("chain" + std::to_string(i));
    fs::create_symlink(previous, link);
    previous = link;
  }

  EXPECT_EQ(ResolveShortcut(At("relative")), dir_ / "sub/target.txt");
  EXPECT_EQ(ResolveShortcut(At("two")), dir_ / "sub/target.txt");
  EXPECT_EQ(ResolveShortcut(At("dangling")), dir_ / "gone");  // added as a missing file
  EXPECT_EQ(ResolveShortcut(At("loop")), "");
  EXPECT_EQ(ResolveShortcut(At("chain" + std::to_string(kMaxLinkChain))), dir_ / "sub/target.txt");
  EXPECT_EQ(ResolveShortcut(At("chain" + std::to_string(kMaxLinkChain + 1))), "");
  EXPECT_EQ(ResolveShortcut(At("plain.lnk")), "");
  EXPECT_EQ(ResolveShortcut(At("sub/target.txt")), "");
}

TEST_F(ViewerPathsTest, ListFolderNeverFollowsALink) {
  File("b.txt");
  File(".hidden");
  File("a.zip");
  File("sub/inner.txt");
  fs::create_directory_symlink("/", At("root"));
  fs::create_symlink(At("b.txt"), At("c.txt"));
  ::mkfifo(At("pipe").c_str(), 0600);
  EXPECT_EQ(ListFolder(dir_ / ""), (Strings{At(".hidden"), At("a.zip"), At("b.txt"), At("sub")}));
  // The second argument lists extensions to leave out, compared with case: a.zip goes, while .TXT
  // does not match b.txt.
  EXPECT_EQ(ListFolder(dir_ / "", {".zip", ".TXT"}), (Strings{At(".hidden"), At("b.txt"), At("sub")}));
  EXPECT_EQ(ListFolder(At("missing")), Strings{});
}

TEST_F(ViewerPathsTest, NameHelpers) {
  const std::pair<const char*, const char*> extensions[] = {
      {"x", "x.twf"}, {"x.TWF", "x.TWF"}, {"x.twf.bak", "x.twf.bak.twf"}, {"twf", "twf.twf"}, {"", ".twf"}};
  for (const auto& [name, expected] : extensions) EXPECT_EQ(EnsureExtension(name, ".twf"), expected) << name;

  const std::pair<const char*, const char*> folders[] = {
      {"/a/b/f", "/a/b"}, {"/f", ""}, {"f", ""}, {"/a/b/", "/a/b"}};
  for (const auto& [path, expected] : folders) EXPECT_EQ(ExtractFolderPart(path), expected) << path;
}

TEST_F(ViewerPathsTest, ExpandFileList) {
  File("a/b/f1");
  File("a/b/deep/f3");
  File("c/f2");
  fs::create_directory(At("a/b/empty"));
  fs::create_directory_symlink(At("c"), At("a/b/deep/to_c"));
  ::mkfifo(At("a/b/deep/pipe").c_str(), 0600);

  TFileList list = ExpandFileList({At("a/b/f1"), At("c/f2")});
  EXPECT_EQ(list.Files, (Strings{At("a/b/f1"), At("c/f2")}));
  EXPECT_TRUE(list.Folders.empty());
  // Not the earliest last separator (which gives a/b, outside of which c/f2 lies) but their common folder.
  EXPECT_EQ(list.BaseFolder, dir_path_.string());
  for (const std::string& file : list.Files) EXPECT_EQ(file.rfind(list.BaseFolder + "/", 0), 0u) << file;

  list = ExpandFileList({At("a/b/")});
  // Sub-folders come before files, hence f3 ahead of f1. The link and the pipe are left out, and
  // the empty folder survives only in Folders. The base is the parent of the folder given.
  EXPECT_EQ(list.Files, (Strings{At("a/b/deep/f3"), At("a/b/f1")}));
  EXPECT_EQ(list.Folders, (Strings{At("a/b"), At("a/b/deep"), At("a/b/empty")}));
  EXPECT_EQ(list.BaseFolder, At("a"));

  EXPECT_EQ(ExpandFileList({"/a/b/f1", "/c/f2"}).BaseFolder, "");                // the root
  EXPECT_EQ(ExpandFileList({"/data/ab/f", "/data/abc/g"}).BaseFolder, "/data");  // whole components
  EXPECT_EQ(ExpandFileList({"/Data/f", "/data/g"}).BaseFolder, "");              // with case
}

}  // namespace
}  // namespace tesser
