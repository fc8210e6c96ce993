// The copy lists of the set-up script and the control's registration after them.
#include "setup/CopyFileScript.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/Registry.h"
#include "platform/testing/FixtureRoot.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "platform/testing/WaitUntil.h"
#include "setup/SetupError.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

// Builds a medium and a program folder under a temporary root, puts a Script.txt on the medium,
// runs CopyFileScript over it and checks the files on disk, the returned report and the commands
// handed to the runner. START COPY lists go to the program folder, SYS lists to the system folder
// and NET lists to WSClient below the program folder. The script and its files must be written
// before Copy is called, since they are read from disk.
class CopyFileScriptTest : public ::testing::Test {
 protected:
  CopyFileScriptTest() {
    for (const fs::path& folder : {setup, program}) fs::create_directories(folder);
  }
  void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // The runner parameter hides the member of the same name, so that a test can choose between
  // recording the registration command and really running it.
  TCopyScriptReport Copy(CommandRunner& runner) {
    return CopyFileScript((setup / "Script.txt").string(),
                          {setup.string() + "/", program.string() + "/", system.string() + "/"}, runner);
  }

  // Declared before the folders, whose initialisers call root.Path().
  testing::TFixtureRoot root;
  fs::path setup = root.Path() / "medium";
  fs::path program = root.Path() / "program";
  fs::path system = root.Path() / "system";
  testing::RecordingCommandRunner runner;
};

TEST_F(CopyFileScriptTest, EachListGoesToItsFolderMissingFilesAreSkippedAndPathsRefused) {
  Write(setup / "Script.txt",
        "[PRODUCT]\nRunType=1\nSTART COPY\na.prog\nmissing\n../escape\nsub/file\nback\\slash\n..\nSTOP COPY\n"
        "start copy\nlower.case\nSTOP COPY\nNET START COPY\nclient\nNET STOP COPY\n"
        "SYS START COPY\nlib.dll\nSYS STOP COPY\n");
  for (const char* name : {"a.prog", "lower.case", "client", "lib.dll"}) Write(setup / name, name);
  // ../escape leads from the medium to this existing file, so its refusal comes from the name and
  // not from a missing file.
  Write(root.Path() / "escape", "outside");
  fs::permissions(setup / "a.prog", fs::perms(0750));

  const TCopyScriptReport report = Copy(runner);
  // client is not reported here: a file whose whole list is left out does not count as skipped.
  EXPECT_EQ(report.Skipped, std::vector<std::string>{"missing"});
  EXPECT_EQ(report.Refused, (std::vector<std::string>{"../escape", "sub/file", "back\\slash", ".."}));
  EXPECT_EQ(fs::status(program / "a.prog").permissions(), fs::perms(0750));
  EXPECT_TRUE(fs::exists(system / "lib.dll"));
  // Markers match whole and in case; the clients' list needs a network installation's folder.
  EXPECT_FALSE(fs::exists(program / "lower.case"));
  EXPECT_FALSE(fs::exists(program / "client"));
  EXPECT_FALSE(fs::exists(program / "WSClient"));
  EXPECT_FALSE(report.Registered);
  EXPECT_TRUE(runner.calls.empty());

  // The same script again: with the folder there the clients' list is copied, and the files of the
  // first run are replaced without an error.
  fs::create_directories(program / "WSClient");
  Copy(runner);
  EXPECT_TRUE(fs::exists(program / "WSClient/client"));
}

TEST_F(CopyFileScriptTest, ATargetThatCannotBeReplacedEndsTheStepNamingIt) {
  Write(setup / "Script.txt", "START COPY\na.prog\nb.prog\nSTOP COPY\n");
  Write(setup / "a.prog", "new");
  Write(setup / "b.prog", "new");
  // A folder in the file's place (read-only files are no obstacle: the copy is renamed over them).
  Write(program / "a.prog" / "kept", "old");
  try {
    Copy(runner);
    ADD_FAILURE() << "a folder was replaced by a file";
  } catch (const ESetupError& e) {
    EXPECT_NE(std::string(e.what()).find("a.prog"), std::string::npos) << e.what();
  }
  std::ifstream in(program / "a.prog" / "kept");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  // b.prog is on the medium and second in the list, so its absence shows that the copying stopped
  // at a.prog.
  EXPECT_FALSE(fs::exists(program / "b.prog"));
  for (const auto& entry : fs::directory_iterator(program))
    EXPECT_EQ(entry.path().filename(), "a.prog") << "left behind: " << entry.path();
}

TEST_F(CopyFileScriptTest, TheControlIsRegisteredByTheProgramFoldersRegsvr) {
  // The object layer's test server stands in for the control; the name on the medium in another case.
  Write(setup / "Script.txt", "START COPY\nregsvr\nSTOP COPY\nSYS START COPY\ntesserocx.OCX\nSYS STOP COPY\n");
  fs::copy_file(TM_REGSVR_PATH, setup / "regsvr");
  fs::copy_file(TM_TEST_SERVER_PATH, setup / "tesserocx.OCX");

  const TCopyScriptReport recorded = Copy(runner);
  EXPECT_TRUE(recorded.Registered);
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0], (std::vector<std::string>{(program / "regsvr").string(), "/s",
                                                       (system / "tesserocx.OCX").string()}));

  // The real one, not waited for: the server's class keys appear.
  PosixCommandRunner real;
  EXPECT_TRUE(Copy(real).Registered);
  // The keys are written by another process, perhaps after Copy has returned, so they are polled
  // for with a newly opened Registry at each try.
  EXPECT_TRUE(testing::WaitUntil([] {
    Registry classes(RootKey::HKEY_CLASSES_ROOT);
    return classes.OpenKeyReadOnly("TesserMail.TestCounter");
  }));
}

}  // namespace
}  // namespace tesser
