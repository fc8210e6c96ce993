// The manager window on an installation as the unattended set-up makes it: an Administrator without a
// password, logged on without a dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include "engine/tests/FakeEngineUi.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "manager/ui/KeyManager.h"
#include "manager/ui/UserDialogs.h"
#include "manager/ui/UserPage.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/TempDir.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser {
namespace {

// Each test gets a real installation made by the set-up program in a temporary folder, and only
// the user interface is a fake. The window is given no path to it.
class KeyManagerInstalledTest : public ::testing::Test {
 protected:
  // The process id in the prefix keeps the shared memory names of two test runs apart. It is set
  // before the set-up program and the window run.
  void SetUp() override {
    ::setenv("TESSERMAIL_SHM_PREFIX", ("tmmgrwin-" + std::to_string(::getpid()) + "-").c_str(), 1);
    install = dir / "install";
    // The set-up's output goes to a file, whose text is shown when the exit code is not 0.
    ASSERT_EQ(testing::RunProgram({TM_SETUP_UNATTENDED_PATH, "--address", "admin@example.test", install},
                                  dir / "setup.out"),
              0)
        << testing::FileText(dir / "setup.out");
  }
  // Removes the exePath value, so that it doesn't outlive the temporary installation it belongs
  // to.
  void TearDown() override {
    Registry registry;
    if (registry.OpenKey(kCurrentVersionKey, false)) registry.DeleteValue("exePath");
    ::unsetenv("TESSERMAIL_SHM_PREFIX");
  }

  // The window keeps using the fixture's ui through a pointer; windows are locals of the test body
  // and so go before it.
  std::unique_ptr<TKeyManager> Open() {
    TEngineServices services;
    services.Ui = &ui;
    return std::make_unique<TKeyManager>(QStringList{}, std::move(services));
  }

  testing::TempDir dir;
  std::string install;
  testing::FakeEngineUi ui;
};

TEST_F(KeyManagerInstalledTest, TheAdministratorLogsOnWithoutADialogAndCannotAddAUserNamedUsers) {
  auto window = Open();
  ASSERT_FALSE(window->Ended());
  // No prompt was recorded, so the empty password was accepted without asking.
  EXPECT_TRUE(ui.prompts.empty());
  EXPECT_EQ(window->StatusPanels[1]->text(), "Administrator");
  EXPECT_EQ(window->StatusPanels[3]->text(), "Level 255");
  window->show();
  // The standard view is the default: "&User Settings" and a list with only himself.
  window->Action(TMgrCommand::UserSettingsItem)->trigger();
  ASSERT_EQ(window->UserPage->UserList->count(), 1);
  EXPECT_EQ(window->UserPage->UserList->item(0)->text(), "Administrator");

  // Adding users needs the full view, so the test leaves the standard one first.
  window->ApplyView(false);
  window->Button(TMgrCommand::UserButton)->click();
  // Taken before the attempt, to compare at the end. It must not be empty, or two failed reads
  // would pass as an unchanged file.
  const std::string users_file = testing::FileText(window->Engine()->UsersFile);
  ASSERT_FALSE(users_file.empty());
  // The name is queued before the click, because the page asks for it while the click is being
  // handled.
  ui.Type("Users");
  window->UserPage->AddUser->click();
  EXPECT_EQ(window->UserPage->UserLogonName->text(), "Users");
  // Updating opens the modal password form inside the click below, so the driver that fills it in
  // has to be ready first.
  testing::TModalDriver driver;
  driver.OnDialog = [](QWidget& dialog) {
    auto& form = dynamic_cast<TPasswordForm&>(dialog);
    form.NewPass->setText("pw");
    form.ConfirmPass->setText("pw");
    form.New->click();
  };
  window->UserPage->UpdateUser->click();
  // The refusal comes only after the password was given. It must be the engine's own error, name
  // the user, and leave the users file exactly as it was.
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].Text, window->Engine()->LastError);
  EXPECT_NE(ui.messages[0].Text.find("Users"), std::string::npos);
  EXPECT_EQ(testing::FileText(window->Engine()->UsersFile), users_file);

  // Closing keeps the geometry for the next start.
  window->setGeometry(20, 30, 700, 520);
  // close() writes the geometry, so the next window can read it although this one has not been
  // destroyed yet.
  window->close();
  EXPECT_EQ(IniFile(install + "/WS.INI").ReadInteger("TWGR", "Height", 0), 520);
  auto again = Open();
  EXPECT_EQ(again->geometry(), QRect(20, 30, 700, 520));
}

}  // namespace
}  // namespace tesser
