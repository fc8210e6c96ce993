// The main window's FTP menus on an installation of the unattended set-up.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "desktop/FtpBrowse.h"
#include "desktop/FtpForms.h"
#include "desktop/testing/ScriptedMessages.h"
#include "desktop/tests/FtpSite.h"
#include "desktop/ui/FTPEncryptForm.h"
#include "desktop/ui/NewFTPForm.h"
#include "desktop/ui/TesserForm.h"
#include "desktop/ui/tests/DesktopInstallBed.h"
#include "engine/tests/FakeEngineUi.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

using testing::FtpSite;
using testing::TModalDriver;

// Works the FTP submenus of a real main window by triggering their actions and reading the menus,
// messages and viewer afterwards. Accounts are added behind the window's back through its own
// account store, so a test expands the window again to refresh the menus. Dialogs opened by an
// action are answered by a modal driver that is set up first. Connecting to a site that answers
// needs a local FTP server, and that part is skipped where none can start.
class TesserFormFtpTest : public testing::DesktopInstallBed {
 protected:
  std::unique_ptr<TTesserForm> Open() {
    TTesserFormServices services;
    services.Messages = &messages;
    services.Engine.Ui = &ui;
    // The services hold pointers to members of the fixture. The window is a local of the test
    // body, so it is gone before they are.
    auto window = std::make_unique<TTesserForm>(std::move(services));
    window->show();
    return window;
  }

  static QMenu& Submenu(QMenu& popup, const char* caption) {
    // The caption must belong to an item that has a submenu, because the result is dereferenced at
    // once.
    return *TTesserForm::Item(popup, caption)->menu();
  }
  // "caption|hint" of each item.
  static std::vector<std::string> Items(QMenu& menu) {
    std::vector<std::string> items;
    for (QAction* action : menu.actions())
      items.push_back(action->text().toStdString() + "|" + action->statusTip().toStdString());
    return items;
  }
  // Stores an account with the test site's login and returns its display name, which the menus
  // show as the hint and which removal takes as its key. The menus do not change until the window
  // is expanded again.
  static std::string Add(TTesserForm& window, const std::string& name, const std::string& server) {
    TFTPAccounts accounts = window.FtpAccounts();
    TFTPAccount account;
    account.Name = name;
    account.Server = server;
    account.Login = FtpSite::kUser;
    account.Password = FtpSite::kPassword;
    EXPECT_TRUE(accounts.AddFTPAccount(account)) << accounts.LastError();
    // The key id is read after adding, since it is the new account's.
    return MakeDisplayName(name, accounts.NewKeyId(), "Secure FTP");
  }

  testing::ScriptedMessages messages;
  testing::FakeEngineUi ui;
};

TEST_F(TesserFormFtpTest, MenusFollowTheAccountsThroughNewAndRemove) {
  auto window = Open();
  ASSERT_TRUE(window->Expand());
  QMenu& remove = Submenu(*window->FTPPopUp, "Remove Account");
  QMenu& connect = Submenu(*window->FTPPopUp, "Connect");
  QMenu& store = Submenu(*window->ArchivePopUp, "Store at secure FTP archive site");
  EXPECT_TRUE(remove.actions().empty());
  EXPECT_FALSE(window->FTPButton->isVisible()) << "hidden, as the form has it";

  const std::string site = Add(*window, "Site", "ftp.test");
  // Expanding a window that is already expanded refreshes the menus. The three references taken
  // above stay in use, so the submenus must be refilled and not replaced.
  ASSERT_TRUE(window->Expand());
  for (QMenu* menu : {&remove, &connect, &store})
    EXPECT_EQ(Items(*menu), std::vector<std::string>{"Site|" + site}) << menu->objectName().toStdString();

  // "&New Account": the dialog adds one, and the menus show it at once.
  TModalDriver driver;
  std::string title;
  driver.OnDialog = [&](QWidget& dialog) {
    // The cast to a reference throws if some other dialog opens, so the fields below belong to the
    // right form.
    auto& form = dynamic_cast<TNewFTPForm&>(dialog);
    title = form.windowTitle().toStdString();
    form.NameBox().setText("Another");
    form.ServerBox().setText("ftp.test");
    form.LoginBox().setText("alice");
    form.PasswordBox().setText("wonder");
    form.ProxyBox().setText("10.0.0.1");
    form.OkButton().click();
  };
  // trigger() returns after the dialog has closed, so the title and the menus can be read at once.
  TTesserForm::Item(*window->FTPPopUp, "&New Account")->trigger();
  EXPECT_EQ(title, window->Forms().NewFTPAccount);
  // The newer account comes first in the list, which puts "Site" at index 1 for the removal below.
  ASSERT_EQ(remove.actions().size(), 2u);
  EXPECT_EQ(remove.actions()[0]->text(), "Another");
  EXPECT_EQ(store.actions().size(), 2u);

  // "Remove Account" of "Site": gone from every menu; its item once more reports the account missing.
  QAction* stale = remove.actions()[1];
  stale->trigger();
  // Polled, because the menu may change after trigger() has returned.
  ASSERT_TRUE(testing::WaitFor([&] { return remove.actions().size() == 1; }));
  EXPECT_EQ(connect.actions()[0]->text(), "Another");
  TFTPAccounts accounts = window->FtpAccounts();
  RemoveFTPAccountEntry(accounts, messages, site);
  // Just one message in the list: the first removal reported nothing and the second one failed.
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kFTPRemoveFailed});
}

TEST_F(TesserFormFtpTest, ConnectAndStoreItemsReachTheSite) {
  auto window = Open();
  ASSERT_TRUE(window->Expand());  // logged on: the accounts are the user's
  // An account whose address has no server behind it, so connecting fails without leaving the
  // machine.
  Add(*window, "Nowhere", testing::PrivateLoopback(2));
  ASSERT_TRUE(window->Expand());
  Submenu(*window->FTPPopUp, "Connect").actions()[0]->trigger();
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kFTPConnectFailed});
  EXPECT_TRUE(window->ViewerPaths().empty());

  // The store dialog of an unreachable site closes with its message.
  TModalDriver driver;
  int dialogs = 0;
  // The callback counts and checks the caption but does not close the dialog, which has to go by
  // itself.
  driver.OnDialog = [&](QWidget& dialog) {
    ++dialogs;
    EXPECT_EQ(dialog.windowTitle().toStdString(), window->Forms().FTP);
  };
  Submenu(*window->ArchivePopUp, "Store at secure FTP archive site").actions()[0]->trigger();
  EXPECT_EQ(dialogs, 1);
  // The recorder keeps messages from both steps: the failed connection from "Connect", then the
  // one from the store dialog.
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{kFTPConnectFailed, kFTPAccountUnreadable}));

  // The skip comes after the steps that need no server, so those run everywhere.
  if (!FtpSite::CanStart()) GTEST_SKIP() << FtpSite::kCannotStart;
  FtpSite site;
  site.Start();
  Add(*window, "Site", site.Address());
  ASSERT_TRUE(window->Expand());
  QMenu& connect = Submenu(*window->FTPPopUp, "Connect");
  ASSERT_EQ(connect.actions().size(), 2u);
  // Index 0 is "Nowhere", which stays in the list; index 1 is the site that answers.
  connect.actions()[1]->trigger();
  // Two messages are left from the steps above, so a third one belongs to this connection and is
  // printed with the failure.
  ASSERT_EQ(window->ViewerPaths().size(), 1u) << (messages.shown.size() > 2 ? messages.Texts().back() : "");
  TMSTreeNode& node = *window->Viewer().Tree().TopNodes()[0];
  EXPECT_EQ(node.Text, "Site");
  ASSERT_EQ(node.Children().size(), 2u);
  // The viewer's double click lists a folder of the site.
  TMSTreeNode& pub = *node.Children()[1];
  ASSERT_EQ(pub.Text, "pub");
  // DoubleClick() takes no node and works on the one under the caret, so the caret must be moved
  // first.
  window->Viewer().Tree().MoveCaret(&pub);
  window->Viewer().DoubleClick();
  EXPECT_EQ(pub.Children().size(), 4u);
}

}  // namespace
}  // namespace tesser
