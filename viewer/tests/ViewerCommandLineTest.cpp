// What a start of the viewer is asked to do, and the settings it reads for it.
#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/TempDir.h"
#include "viewer/ViewerCommandLine.h"
#include "viewer/ViewerSettings.h"

namespace tesser {
namespace {

// A row holds one complete command line and the three fields expected from it. The row {"MPI",
// "/home/ann/My", "Mail.QOR"} expects the path "/home/ann/My Mail.QOR": the command word is
// dropped and the remaining pieces are joined by single spaces.
TEST(ViewerCommandLineTest, TheFirstParameterAndTheExtensionChooseTheMode) {
  using V = std::vector<std::string>;
  struct Case {
    V parameters;
    TViewerMode mode;
    std::string path;
    V words;
  } const cases[] = {
      {{}, TViewerMode::Compose, "", {}},
      {{"DIST", "Ann", "Smith", "pw"}, TViewerMode::Distribute, "", {"Ann", "Smith", "pw"}},
      {{"MPI", "/home/ann/My", "Mail.QOR"}, TViewerMode::Mapi, "/home/ann/My Mail.QOR", {}},
      // Pieces of an unquoted path come together before the extension is tested.
      {{"/home/ann/key", "file.TWK"}, TViewerMode::KeyFile, "/home/ann/key file.TWK", {}},
      {{"/tmp/report.qo1"}, TViewerMode::ReportSuccess, "/tmp/report.qo1", {}},
      {{"/tmp/File", "Signature.QO0"}, TViewerMode::ReportFailed, "/tmp/File Signature.QO0", {}},
      {{"/tmp/keys.twk"}, TViewerMode::KeyFile, "/tmp/keys.twk", {}},
      {{"/tmp/Message.QOR"}, TViewerMode::Message, "/tmp/Message.QOR", {}},
      {{"/tmp/notes.txt"}, TViewerMode::Message, "/tmp/notes.txt", {}},
      {{"/tmp/QO1"}, TViewerMode::Message, "/tmp/QO1", {}},
      // Only the first parameter is a command word, and only as written.
      {{"/tmp/a", "MPI"}, TViewerMode::Message, "/tmp/a MPI", {}},
      {{"dist"}, TViewerMode::Message, "dist", {}},
  };
  for (const Case& c : cases) {
    // The first parameter labels a failing row. The row without parameters needs its own label,
    // because front() on an empty vector is undefined.
    SCOPED_TRACE(c.parameters.empty() ? "none" : c.parameters.front());
    const TViewerCommand command = ParseViewerCommand(c.parameters);
    EXPECT_EQ(command.Mode, c.mode);
    EXPECT_EQ(command.Path, c.path);
    // Fields a mode does not use are compared too, so a DIST row fails if its words also turn up
    // in Path.
    EXPECT_EQ(command.Words, c.words);
  }
}

// Gives each test a program folder of its own, recorded under exePath in the registry for the
// length of the test.
class ViewerSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Registry registry;
    // A fatal failure here makes the framework skip the test body, so no test runs without its
    // exePath entry.
    ASSERT_TRUE(registry.OpenKey(kCurrentVersionKey, true));
    registry.WriteString("exePath", folder.Path().string());
  }
  void TearDown() override {
    Registry registry;
    // TearDown also runs after a failed SetUp, so a key that does not open is passed over here.
    if (registry.OpenKey(kCurrentVersionKey, false)) registry.DeleteValue("exePath");
  }
  // Returns a new object on the same file at each call. The tests write through one temporary and
  // read through another, so they depend on a written value having reached the file by then.
  IniFile Ini() const { return IniFile((folder.Path() / "WS.INI").string()); }
  testing::TempDir folder;
};

TEST_F(ViewerSettingsTest, WithoutEntriesTheMessageFolderIsBesideTheProgram) {
  const TViewerSettings settings = ReadViewerSettings(Ini(), TViewerMode::Message);
  EXPECT_EQ(settings.MessageFolder, folder.Path().string() + "/Messages/");
  EXPECT_FALSE(settings.UseMAPI);
  EXPECT_FALSE(settings.EncryptMAPI);
  EXPECT_EQ(ViewerAboutText(settings), "Version : TesserMail 3.0\r\nPostglass mail viewer");
}

TEST_F(ViewerSettingsTest, MPISetsBothMapiSwitchesWhateverTheFileSays) {
  // The file says "0" for both switches, so the true values expected below can come from the mode
  // alone.
  Ini().WriteString("POSTGLASSER", "UseMAPI", "0");
  Ini().WriteString("POSTGLASSER", "EncryptMAPI", "0");
  Ini().WriteString("WORKSTATION", "MSGFOLDER", "/var/spool/out");
  Ini().WriteString("WORKSTATION", "INSTALLED", "TesserMail 3.1");
  TViewerSettings settings = ReadViewerSettings(Ini(), TViewerMode::Mapi);
  EXPECT_TRUE(settings.UseMAPI);
  EXPECT_TRUE(settings.EncryptMAPI);
  EXPECT_EQ(settings.MessageFolder, "/var/spool/out/");
  EXPECT_EQ(ViewerAboutText(settings), "Version : TesserMail 3.1\r\nPostglass mail viewer");
  // Reading the same file in another mode yields its zeros again, which shows that the Mapi
  // reading left no mark on the file.
  settings = ReadViewerSettings(Ini(), TViewerMode::Message);
  EXPECT_FALSE(settings.UseMAPI);
  EXPECT_FALSE(settings.EncryptMAPI);
  Ini().WriteString("POSTGLASSER", "UseMAPI", "1");
  EXPECT_TRUE(ReadViewerSettings(Ini(), TViewerMode::Message).UseMAPI);
}

}  // namespace
}  // namespace tesser
