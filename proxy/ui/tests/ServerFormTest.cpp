// The tray icon and its menu: captions, the log-on items, the programs the items start, the error log.
#include <QAction>
#include <QMenu>
#include <fstream>

#include "platform/testing/RecordingCommandRunner.h"
#include "proxy/server/RouterLog.h"
#include "proxy/ui/ServerForm.h"
#include "proxy/ui/tests/ProxyUiTestBed.h"

namespace tesser::testing {
namespace {

// Builds the root server and the form itself through MakeForm instead of the base's Start. Tests
// write their settings before MakeForm, because the form acts on them while it is created.
class ServerFormTest : public ProxyUiTestBed {
 protected:
  void SetUp() override {
    ProxyUiTestBed::SetUp();
    // Menu items that start programs go to this recorder, so the tests compare argument lists and
    // no program is run.
    SetDefaultCommandRunner(&runner);
  }
  void TearDown() override {
    // The form holds a reference to the root server, which the base TearDown destroys, so the form
    // has to go first.
    form.reset();
    // The recorder is a member of the fixture; its pointer is taken back while it still exists.
    SetDefaultCommandRunner(nullptr);
    ProxyUiTestBed::TearDown();
  }
  void MakeForm() {
    loop = std::make_unique<TEventLoop>();
    host = std::make_unique<TQtRootHost>(*loop);
    root = std::make_unique<TRootServer>(host->Host(), "tesser");
    form = std::make_unique<TServerForm>(*root);
    ASSERT_TRUE(form->FormCreate());
  }
  // The visible captions of the menu as it pops up ("-" for a separator).
  std::vector<std::string> ShownMenu() {
    // popup returns at once, unlike exec, so the items can be read while the menu is open.
    form->logoff.popup(QPoint(0, 0));
    std::vector<std::string> captions;
    // Log On and Log Off are separate actions of which one is hidden at a time; skipping hidden
    // ones leaves a single entry at the end.
    for (QAction* action : form->logoff.actions())
      if (action->isVisible()) captions.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    form->logoff.hide();
    return captions;
  }

  RecordingCommandRunner runner;
  std::unique_ptr<TServerForm> form;
};

TEST_F(ServerFormTest, MenuShowsLogOnOrLogOffByTheServiceSession) {
  AddUser("Administrator", "");
  // Without this key the proxy logs on at start, and the first menu would already offer Log Off.
  Settings().WriteBool("StartUp", "StartUp", false);
  MakeForm();
  EXPECT_EQ(form->objectName(), "ServerForm");
  EXPECT_EQ(form->windowTitle(), "tesser.exe");
  EXPECT_FALSE(form->isVisible());
  ASSERT_FALSE(root->IsServiceLoggedOn());
  const std::vector<std::string> logged_off = {
      "TesserMail Manager",   "Desktop Utilities", "Send Message", "-",
      "Change User Settings", "View Error Log",    "Log On"};
  EXPECT_EQ(ShownMenu(), logged_off);

  form->LogOn1->trigger();
  ASSERT_TRUE(root->IsServiceLoggedOn());
  std::vector<std::string> logged_on = logged_off;
  logged_on.back() = "Log Off";
  EXPECT_EQ(ShownMenu(), logged_on);

  form->LogOff1->trigger();
  EXPECT_FALSE(root->IsServiceLoggedOn());
  EXPECT_EQ(ShownMenu(), logged_off);
}

TEST_F(ServerFormTest, ItemsAndDoubleClickStartTheSuitesProgramsFromTheProgramFolder) {
  AddUser("Administrator", "");
  MakeForm();
  // Notify hands the icon an activation as the status area would, so no real tray is needed. The
  // double click and the Manager item start the same program, hence TesserMGR twice among the four
  // calls.
  form->TrayIcon1.Notify(QSystemTrayIcon::DoubleClick);
  form->TesserMailManager1->trigger();
  form->DesktopUtilities1->trigger();
  form->SendMessage1->trigger();
  const std::string folder = Folder();
  const std::vector<std::vector<std::string>> expected = {
      {folder + "TesserMGR"}, {folder + "TesserMGR"}, {folder + "TesserDesktop"}, {folder + "Postglass"}};
  EXPECT_EQ(runner.calls, expected);
}

TEST_F(ServerFormTest, ViewErrorLogOpensTheLogOrSaysThereIsNone) {
  AddUser("Administrator", "");
  MakeForm();
  {
    // The inner scope ends this driver before the second one is made, so the later check that no
    // message appeared starts from an empty list.
    TModalDriver driver;
    form->ViewErrorLog1->trigger();
    ASSERT_EQ(driver.Messages().size(), 1u);
    EXPECT_EQ(driver.Messages()[0].title, "TesserMail");
    EXPECT_EQ(driver.Messages()[0].text, "No Errors have been logged by TesserMail");
  }
  EXPECT_TRUE(runner.calls.empty());

  // The temporary stream is closed at the end of the statement, so the entry is on disk before the
  // menu item looks for the log.
  std::ofstream(ErrorLogPath()) << "an entry\r\n";
  TModalDriver driver;
  form->ViewErrorLog1->trigger();
  EXPECT_TRUE(driver.Messages().empty());
  const std::vector<std::vector<std::string>> expected = {{"xdg-open", ErrorLogPath()}};
  EXPECT_EQ(runner.calls, expected);
}

TEST_F(ServerFormTest, AListenerThatCannotStartIsToldByTheIcon) {
  AddUser("Administrator", "");
  MakeForm();
  EXPECT_TRUE(form->TrayIcon1.LastMessage().isEmpty());  // every listener started
  // The listeners' settings are read as the form is created, so a changed port needs a new server
  // and form. The form goes before the root it refers to.
  form.reset();
  root.reset();

  // The value starts with digits but is refused as a whole, not cut to 25, and the message quotes
  // it with its section and key.
  Settings().WriteString("WORKSTATION", "SMTP", "25x5");
  MakeForm();
  EXPECT_EQ(form->TrayIcon1.LastMessage().toStdString(),
            "SMTP not started ([WORKSTATION] SMTP=25x5): not a port number");
}

TEST_F(ServerFormTest, TrayIconCutsItsTipAndPassesClicksOn) {
  TTrayIcon icon;
  // A tip of 70 characters is kept as its first 62, while the shorter one set next is kept whole.
  icon.SetToolTip(QString(70, QChar('x')));
  EXPECT_EQ(icon.ToolTip(), QString(62, QChar('x')));
  icon.SetToolTip(QStringLiteral("TesserMail"));
  EXPECT_EQ(icon.ToolTip(), "TesserMail");
  EXPECT_FALSE(icon.Icon().isNull());

  std::vector<std::string> events;
  icon.OnClick = [&] { events.push_back("click"); };
  icon.OnDblClick = [&] { events.push_back("double"); };
  icon.OnRightClick = [&](QPoint) { events.push_back("right"); };
  QMenu menu;
  bool menu_shown = false;
  QObject::connect(&menu, &QMenu::aboutToShow, [&] { menu_shown = true; });
  icon.SetPopupMenu(&menu);
  // Four activations give three events: the middle click calls no handler. The flag tells only
  // that one of the four opened the menu, which stays open until it is hidden below.
  for (const auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context,
                            QSystemTrayIcon::MiddleClick})
    icon.Notify(reason);
  menu.hide();
  EXPECT_EQ(events, (std::vector<std::string>{"click", "double", "right"}));
  EXPECT_TRUE(menu_shown);
}

}  // namespace
}  // namespace tesser::testing
