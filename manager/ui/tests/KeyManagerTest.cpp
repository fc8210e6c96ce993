/*
 * Checks the manager's main window on a test bed with its own settings, users and fake user
 * interface. A test prepares users and settings, queues what the person will answer, and only then
 * opens the window, because logging on happens inside the constructor; Ended() tells whether the
 * start was given up. After that the tests look at which commands are within reach for a user
 * level and view, and at logging off, geometry and help. A logon that finds no queued answer
 * counts as cancelled.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <fstream>
#include <set>

#include "engine/tests/MgrTestBed.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "manager/ui/KeyManager.h"
#include "manager/ui/PageIcons.h"
#include "manager/ui/UserPage.h"
#include "platform/testing/RecordingCommandRunner.h"

namespace tesser {
namespace {

using C = TMgrCommand;

// Prompts are answered in order from the fake ui, so a test that leaves one unanswered changes
// what the next logon sees.
class KeyManagerTest : public testing::MgrTestBed {
 protected:
  // The Administrator gets an empty password, with which Open() logs on without a prompt. Tests
  // that need the logon dialog give him a verifier first.
  void SetUp() override {
    MgrTestBed::SetUp();
    Settings().WriteString("WORKSTATION", "MSGFOLDER", Folder() + "msgs/");
    AddUser("Administrator", "");
  }

  // A user at the level, with a password the fake person types.
  void AddUserAt(const std::string& name, std::int32_t level) {
    // The user is created first and the level set afterwards, by reading the record back, changing
    // that one field and writing it again, so the other fields stay as created.
    AddUserWithKeyFolders(name, "pw-" + name, folder.Path() / name);
    auto mgr = MakeMgr();
    TUserRec user = mgr->ReadUser(name);
    user.Level = level;
    ASSERT_TRUE(mgr->WriteUser(user));
  }

  // Logs on as part of construction: answers must be queued and settings written before this call.
  std::unique_ptr<TKeyManager> Open(QStringList arguments = {}) {
    TEngineServices services;
    services.Ui = &ui;
    return std::make_unique<TKeyManager>(arguments, std::move(services));
  }

  static QString Panel(const TKeyManager& window, int i) { return window.StatusPanels[i]->text(); }
  // Tells whether a person could use the command. It looks for a button first, then a menu, then a
  // plain action, and a command with none of them counts as out of reach. For the button it asks
  // isHidden() and not isVisible(), since the latter is false for any widget whose window has not
  // been shown, and most tests never show it.
  static bool Acts(const TKeyManager& window, TMgrCommand command) {
    if (QToolButton* button = window.Button(command)) return button->isEnabled() && !button->isHidden();
    if (QMenu* menu = window.Menu(command))
      return menu->menuAction()->isEnabled() && menu->menuAction()->isVisible();
    QAction* action = window.Action(command);
    return action && action->isEnabled() && action->isVisible();
  }
};

TEST_F(KeyManagerTest, UninstallModesShowOnlyTheUninstallPage) {
  struct Case {
    const char* mode;
    int checked;
    const char* text;
  };
  // Each mode must preselect its own choice on the page: DIS button 0, UNI button 1.
  for (const Case c : {Case{"DIS", 0, "Disable TesserMail but KEEP my Private and Public Keys"},
                       Case{"UNI", 1, "Remove TesserMail completely from my computer"}}) {
    auto window = Open({c.mode});
    EXPECT_FALSE(window->Ended());
    EXPECT_TRUE(window->UninstallMode());
    // These modes work without an engine and without a logon, so no prompt may have been recorded
    // either.
    EXPECT_EQ(window->Engine(), nullptr);
    EXPECT_EQ(window->Pages->currentWidget()->objectName(), "Uninstall");
    EXPECT_EQ(window->UninstallType->checkedId(), c.checked) << c.mode;
    EXPECT_EQ(window->UninstallType->checkedButton()->text(), c.text);
    EXPECT_TRUE(window->Header->isHidden());
    EXPECT_TRUE(ui.prompts.empty());
  }
}

TEST_F(KeyManagerTest, StartEndsWithoutSettingsForAnAutomaticAccountOrACancelledLogon) {
  // Level 0 marks an automatic account: the password is right, yet the window ends with a message.
  AddUserAt("Robot", 0);
  ui.Answer("Robot", "pw-Robot");
  // The administrator without a password would log on silently: the user list makes the dialog come.
  Users().WriteString("USERS", "Administrator", testing::MakeVerifier("secret"));
  auto robot = Open();
  EXPECT_TRUE(robot->Ended());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].Text, "Access Denied: This is an automatic account and may not log on!");

  ui.messages.clear();
  // A cancelled logon ends the start silently, unlike the refused account before it.
  auto cancelled = Open();  // no answer queued: the dialog is cancelled
  EXPECT_TRUE(cancelled->Ended());
  EXPECT_TRUE(ui.messages.empty());

  // With the settings file gone the start ends before any logon and explains itself.
  std::filesystem::remove(folder.Path() / "WS.INI");
  auto missing = Open();
  EXPECT_TRUE(missing->Ended());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(
      ui.messages[0].Text,
      "The Workstation Settings file must be in the same directory\r\nas the TesserMail Manager program. "
      "Either locate the file or run\r\nTesserMail Set-up on this Machine");
}

TEST_F(KeyManagerTest, TheWidgetsFollowTheAccessByte) {
  // The full view is chosen, so that what is hidden below follows from the level and not from the
  // view.
  Settings().WriteBool("TWGR", "StandardView", false);
  struct Case {
    std::int32_t level;
    bool tools;
    bool trust;
  };
  // The levels are read as bits. 64 is 0x40 alone and 0x4F adds the four low bits, with the same
  // result: tools but no trust. 0x3F lacks 0x40 but has 0x30, and the two groups change places.
  for (const Case c : {Case{64, true, false}, Case{0x4F, true, false}, Case{0x3F, false, true}}) {
    const std::string name = "U" + std::to_string(c.level);
    AddUserAt(name, c.level);
    // Repeated in each pass, so that the logon asks for a name and the queued user is taken, not
    // the Administrator.
    Users().WriteString("USERS", "Administrator", testing::MakeVerifier("secret"));
    ui.Answer(name, "pw-" + name);
    auto window = Open();
    ASSERT_FALSE(window->Ended());
    // Panel 1 shows the user's name and panel 3 the level in decimal, so 0x4F reads "Level 79".
    EXPECT_EQ(Panel(*window, 1).toStdString(), name);
    EXPECT_EQ(Panel(*window, 3), "Level " + QString::number(c.level));
    for (const TMgrCommand command :
         {C::ToolsMenu, C::ToolsButton, C::LocalMenu, C::ProxyButton, C::EmailsoftButton})
      EXPECT_EQ(Acts(*window, command), c.tools) << c.level;
    for (const TMgrCommand command : {C::ViewPoliciesButton, C::AdministrationMenu, C::TrustButton})
      EXPECT_EQ(Acts(*window, command), c.trust) << c.level;
    // Whatever the level, the window starts on the same page.
    EXPECT_EQ(window->Pages->currentWidget()->objectName(), "LoadPage");
  }
}

TEST_F(KeyManagerTest, TheAdministratorInTheStandardViewGetsUserSettings) {
  auto window = Open();
  ASSERT_FALSE(window->Ended());
  EXPECT_TRUE(ui.prompts.empty());  // no password: no dialog
  window->show();
  EXPECT_TRUE(window->StandardView());
  EXPECT_TRUE(Acts(*window, C::UserSettingsItem));
  // The menu item and the tool button lead to the same page, and only one of them is within reach
  // at a time: the item in the standard view, the button in the full one.
  EXPECT_FALSE(Acts(*window, C::UserButton));
  EXPECT_EQ(window->MessageFolder(), Folder() + "msgs/");
  // The user list holds only himself in this view.
  window->Action(C::UserSettingsItem)->trigger();
  EXPECT_EQ(window->Pages->currentWidget()->objectName(), "UserPage");
  ASSERT_EQ(window->UserPage->UserList->count(), 1);
  EXPECT_EQ(window->UserPage->UserList->item(0)->text(), "Administrator");
  EXPECT_TRUE(window->UserPage->AddUser->isHidden());
  window->ApplyView(false);
  // The click fills the list again, now for the full view, where other users and the button for
  // adding one appear.
  window->Button(C::UserButton)->click();
  EXPECT_GT(window->UserPage->UserList->count(), 1);
  EXPECT_FALSE(window->UserPage->AddUser->isHidden());
  EXPECT_FALSE(Acts(*window, C::UserSettingsItem));
  EXPECT_TRUE(Acts(*window, C::UserButton));
  EXPECT_EQ(window->Button(C::UserButton)->toolTip(), "Users");
}

TEST_F(KeyManagerTest, EveryToolButtonShowsAPictureAndThePagesName) {
  auto window = Open();
  ASSERT_FALSE(window->Ended());
  const std::pair<TMgrCommand, const char*> buttons[] = {{C::UserKeysButton, "Private Keys"},
                                                         {C::PeopleButton, "Recipients"},
                                                         {C::EmailsoftButton, "Software"},
                                                         {C::ToolsButton, "Tools"},
                                                         {C::TrustButton, "Trust Data"},
                                                         {C::ViewPoliciesButton, "Policies"},
                                                         {C::UserButton, "Users"},
                                                         {C::SystFilesButton, "System"},
                                                         {C::ProxyButton, "Communication"}};
  // Collects the raw pixels of the drawings. Equal ones fall together in a set, so nine entries at
  // the end prove nine different pictures.
  std::set<QByteArray> drawings;
  for (const auto& [command, name] : buttons) {
    SCOPED_TRACE(name);
    QToolButton* button = window->Button(command);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), name);
    // The text is set although the style shows only the icon.
    EXPECT_EQ(button->text(), name);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_STRNE(PageIconThemeName(command), "");
    // Without a theme each page has a drawing of its own.
    const QImage drawing = PageIconFallback(command).pixmap(32, 32).toImage();
    // Counts the pixels that are not fully transparent. More than 32 * 32 / 8 = 128 of the 1024
    // must be drawn, so an empty or nearly empty picture fails.
    int drawn = 0;
    for (int y = 0; y < drawing.height(); ++y)
      for (int x = 0; x < drawing.width(); ++x) drawn += drawing.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    EXPECT_GT(drawn, 32 * 32 / 8);
    // QByteArray copies the bytes here, which is needed because the image is gone at the end of
    // the pass.
    drawings.insert(QByteArray(reinterpret_cast<const char*>(drawing.constBits()), drawing.sizeInBytes()));
  }
  EXPECT_EQ(drawings.size(), std::size(buttons));
}

TEST_F(KeyManagerTest, LogOnAsNewUserCancelledKeepsItsCaption) {
  AddUserAt("Bob", 0x50);
  ui.Answer("Bob", "pw-Bob");
  Users().WriteString("USERS", "Administrator", testing::MakeVerifier("secret"));
  auto window = Open();
  ASSERT_FALSE(window->Ended());
  // The first logon may already have prompted, so later counts are taken relative to this one.
  const std::size_t prompts = ui.prompts.size();

  // One action serves both ways: while a user is logged on it logs off, and its caption then
  // offers the logon.
  window->Logoff1->trigger();
  EXPECT_EQ(window->Logoff1->text(), "Log On as New User");
  EXPECT_EQ(Panel(*window, 1), "Logged Off");
  EXPECT_EQ(Panel(*window, 3), "");
  // Goes through the commands that have a menu or a button and skips those that are plain actions.
  // Logged off, only the File, View and Help menus may still respond.
  for (std::size_t i = 0; i < kMgrCommandCount; ++i) {
    const auto command = static_cast<TMgrCommand>(i);
    if (window->Menu(command) || window->Button(command)) {
      EXPECT_EQ(Acts(*window, command),
                command == C::FileMenu || command == C::ViewMenu || command == C::HelpMenu)
          << i;
    }
  }

  window->Logoff1->trigger();  // cancelled
  // A cancelled logon must leave the action ready to ask again; were the caption to change here,
  // the next click would be taken for a log-off.
  EXPECT_EQ(ui.prompts.size(), prompts + 1);
  EXPECT_EQ(window->Logoff1->text(), "Log On as New User");
  window->Logoff1->trigger();  // the dialog comes again
  EXPECT_EQ(ui.prompts.size(), prompts + 2);

  // With an answer queued the same action logs on. Level 0x50 is shown as 80 and contains 0x40, so
  // the tools menu is back.
  ui.Answer("Bob", "pw-Bob");
  window->Logoff1->trigger();
  EXPECT_EQ(window->Logoff1->text(), "Log Off");
  EXPECT_EQ(Panel(*window, 1), "Bob");
  EXPECT_EQ(Panel(*window, 3), "Level 80");
  EXPECT_TRUE(Acts(*window, C::ToolsMenu));
}

TEST_F(KeyManagerTest, GeometryIsWrittenAtCloseAndReadAtTheNextStart) {
  {
    // The inner block destroys the first window before the settings are read back.
    auto window = Open();
    ASSERT_FALSE(window->Ended());
    // The position and size used when nothing has been stored.
    EXPECT_EQ(window->geometry(), QRect(5, 5, 640, 480));
    window->setGeometry(30, 40, 700, 500);
    window->close();
  }
  EXPECT_TRUE(Settings().ReadBool("TWGR", "Settings", false));
  EXPECT_EQ(Settings().ReadInteger("TWGR", "Width", 0), 700);
  // The default of -1 shows that the 0 was really written.
  EXPECT_EQ(Settings().ReadInteger("TWGR", "Window", -1), 0);
  // Opens with the stored values, and without being closed it writes nothing that could disturb
  // the next step.
  auto again = Open();
  EXPECT_EQ(again->geometry(), QRect(30, 40, 700, 500));

  // Without "Settings" the stored values are not read.
  Settings().WriteBool("TWGR", "Settings", false);
  auto defaults = Open();
  EXPECT_EQ(defaults->geometry(), QRect(5, 5, 640, 480));
}

TEST_F(KeyManagerTest, HelpOpensItsFilesBesideTheSettings) {
  testing::RecordingCommandRunner runner;
  // The runner is set for the whole process and records commands in place of starting them. It is
  // a local object, so the pointer is taken back at the end of the test.
  SetDefaultCommandRunner(&runner);
  auto window = Open();
  // No help file is installed: the message names the file looked for, and nothing is opened.
  window->Action(C::ContentsItem)->trigger();
  EXPECT_TRUE(runner.calls.empty());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].Text, "The help file is not installed: " + Folder() + "Help.Hlp");
  ui.messages.clear();

  // The file is looked for at each click, so the window that has just reported it missing opens it
  // without a restart.
  std::ofstream(folder.Path() / "Help.Hlp") << "help";
  window->Action(C::ContentsItem)->trigger();
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0], (std::vector<std::string>{"xdg-open", Folder() + "Help.Hlp"}));

  // Without its own help file the support command falls back to a message with a web address, and
  // the call count stays at 1 because nothing is started.
  window->ProductSupportClick();  // no ProdSupp.Hlp
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].Title, "TesserMail Product Support");
  EXPECT_NE(ui.messages[0].Text.find("https://www.tessermail.invalid/"), std::string::npos);
  EXPECT_EQ(runner.calls.size(), 1u);

  // Once the file exists it is opened in place of the message.
  std::ofstream(folder.Path() / "ProdSupp.Hlp") << "help";
  window->ProductSupportClick();
  ASSERT_EQ(runner.calls.size(), 2u);
  EXPECT_EQ(runner.calls[1][1], Folder() + "ProdSupp.Hlp");
  SetDefaultCommandRunner(nullptr);
}

}  // namespace
}  // namespace tesser
