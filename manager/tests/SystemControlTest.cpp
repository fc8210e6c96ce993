/*
 * Covers the two system-level helpers an uninstall relies on: emptying a folder and stopping a
 * running proxy. DeleteFolderFiles runs on a fixture root, first on an ordinary folder with links
 * and a sub-folder, then on places it must refuse. TaskRunning and StopProxy find a proxy by the
 * instance name made from its program folder, so a small class that holds such a name plays the
 * proxy.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "manager/SystemControl.h"
#include "platform/NamedInstance.h"
#include "platform/testing/FixtureRoot.h"
#include "proxy/server/RootServer.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

TEST(DeleteFolderFilesTest, RemovesFilesAndLinksButNotWhatLinksPointAtNorSubFolders) {
  testing::TFixtureRoot root;
  const fs::path outside = root.Path() / "outside.txt";
  const fs::path folder = root.Path() / "group";
  Touch(outside);
  Touch(folder / "a.txt");
  Touch(folder / "client" / "kept.txt");
  // Both links must go as links. Following them would delete a file outside the folder or empty
  // the folder the second one leads to.
  fs::create_symlink(outside, folder / "link.txt");
  fs::create_symlink(root.Path() / "elsewhere", folder / "folderlink");
  Touch(root.Path() / "elsewhere" / "kept.txt");

  EXPECT_TRUE(DeleteFolderFiles(folder.string() + "/"));
  EXPECT_FALSE(fs::exists(folder / "a.txt"));
  EXPECT_FALSE(fs::is_symlink(folder / "link.txt"));
  EXPECT_FALSE(fs::is_symlink(folder / "folderlink"));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(root.Path() / "elsewhere" / "kept.txt"));
  EXPECT_TRUE(fs::exists(folder / "client" / "kept.txt"));  // the folder stays while it holds one

  fs::remove_all(folder / "client");
  Touch(folder / "b.txt");
  EXPECT_TRUE(DeleteFolderFiles(folder.string()));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(DeleteFolderFiles(folder.string()));  // missing
}

TEST(DeleteFolderFilesTest, RefusesFoldersThatAreNotTheSuitesOwn) {
  testing::TFixtureRoot root;
  fs::create_directories(root.Path() / "config");
  // In the XDG user folders file this line makes Papers in the home folder the documents folder,
  // so it must be refused although its name is no usual one.
  std::ofstream(root.Path() / "config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  fs::create_symlink(root.Path() / "data", root.Path() / "datalink");
  const fs::path relative = fs::relative(root.Path() / "rel", fs::current_path());
  const struct {
    const char* what;
    fs::path folder;
  } cases[] = {
      {"home", root.Home()},
      {"above home", root.Path()},
      {"data home", root.Path() / "data"},
      {"config home", root.Path() / "config"},
      {"cache home", root.Path() / "cache"},
      {"a user folder", root.Home() / "Papers"},
      {"the programs folder", root.Path() / "data/applications"},
      {"a link to a folder", root.Path() / "datalink"},
      {"a relative path", relative},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file makes sure the folder exists. A missing folder gives false too, and the refusal
    // would then prove nothing.
    Touch(c.folder / "mine.txt");
    EXPECT_FALSE(DeleteFolderFiles(c.folder.string()));
    EXPECT_TRUE(fs::exists(c.folder / "mine.txt"));
  }
  EXPECT_FALSE(DeleteFolderFiles("/"));
  EXPECT_FALSE(DeleteFolderFiles("/proc"));  // a mount root
}

// An installation's proxy as the names see it: holds its name until told to quit.
class TStandInProxy {
 public:
  // The name includes the mode, while StopProxy gets the folder alone and so has to find the proxy
  // whatever its mode is.
  TStandInProxy(const std::string& folder, const std::string& mode)
      : instance_(std::make_unique<NamedInstance>(ProxyInstanceName(folder, mode))) {
    // Letting go of the instance is what frees the name, and it's how the test sees the proxy as
    // stopped.
    listener_ = std::thread([this] {
      while (instance_) {
        if (auto message = instance_->ReadMessage(); message && message->kind == InstanceMessage::Kind::Quit) {
          instance_.reset();
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  // The thread ends once it has read a quit message, so a test must stop the proxy before this
  // object goes out of scope.
  ~TStandInProxy() { listener_.join(); }
  // Ask this before a quit is sent; after that the listener thread lets go of the instance.
  bool Claimed() const { return instance_ && instance_->Claimed(); }

 private:
  std::unique_ptr<NamedInstance> instance_;
  std::thread listener_;
};

TEST(ProxyControlTest, AProxyOfTheInstallationInAnyModeRunsUntilStopped) {
  testing::TFixtureRoot root;
  const std::string folder = (root.Path() / "program").string() + "/";
  EXPECT_FALSE(TaskRunning(folder));
  // Nothing to stop counts as success, so callers needn't ask TaskRunning first.
  EXPECT_TRUE(StopProxy(folder));
  {
    TStandInProxy proxy(folder, "POP3");
    ASSERT_TRUE(proxy.Claimed());
    EXPECT_TRUE(TaskRunning(folder));
    // Another installation's folder gives another name, so its proxy wouldn't be mistaken for this
    // one.
    EXPECT_FALSE(TaskRunning((root.Path() / "other").string() + "/"));
    EXPECT_TRUE(StopProxy(folder));
    EXPECT_FALSE(TaskRunning(folder));
  }
}

}  // namespace
}  // namespace tesser
