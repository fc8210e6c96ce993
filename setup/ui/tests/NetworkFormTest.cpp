// The network and gateway pages of the wizard's form: typed fields reach the controller and its answers
// come back to the widgets.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <filesystem>
#include <fstream>

#include "engine/ui/testing/QtTestApplication.h"
#include "platform/testing/FixtureRoot.h"
#include "platform/testing/RecordingCommandRunner.h"
#include "setup/ui/NetworkPages.h"
#include "setup/ui/QtSetupPrompts.h"
#include "setup/ui/SetupForm.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

// One form is taken through several pages and its state carries over, so the order matters: the
// click on InsGate turns the network installation into a gateway one, and the later pages depend
// on that. Pages are reached either by Next or by setting them in the controller.
TEST(NetworkFormTest, DetailsTypeAndAccountsPagesBindToTheController) {
  testing::TFixtureRoot root;
  fs::create_directories(root.Path() / "medium");
  std::ofstream(root.Path() / "medium" / "Script.txt")
      << "[PRODUCT]\nRunType=2\nInstaller=TesserMail Network\n";
  // Records commands instead of running them, so the click on the guide button opens no viewer and
  // its arguments can be checked.
  testing::RecordingCommandRunner runner;
  TQtSetupPrompts prompts;
  SetupEnv env;
  env.SetupFolder = (root.Path() / "medium").string() + "/";
  env.FileName = "Setup";
  env.StagingFolder = env.SetupFolder;
  env.Drives = DriveTable::Load();
  env.ResolvConf = (root.Path() / "resolv.conf").string();
  env.Runner = &runner;
  env.NameHeld = [](const std::string&) { return false; };
  env.Prompts = &prompts;
  TSetupController controller(env);
  ASSERT_TRUE(controller.FormCreate());
  TSetupForm form(controller);
  prompts.SetParent(&form);
  form.show();
  TNetworkPages& net = *form.Network;

  controller.SetActivePage(TPage::Page21);
  // SetActivePage changes only the controller; without Refresh the form would still show the
  // previous page.
  form.Refresh();
  net.OpenNetGuide->click();
  // Stops the test here if nothing was recorded, because the next line indexes the first call.
  ASSERT_EQ(runner.calls.size(), 1u);
  EXPECT_EQ(runner.calls[0].back(), env.SetupFolder + "NetGuide.rtf");

  controller.SetActivePage(TPage::Page27);
  form.Refresh();
  // Typing changes only the widgets. The click on Next copies them into the model before the
  // controller acts, which is how the registration address can arrive as PrimeEmail.
  net.RegName->setText("Example Ltd");
  net.ServerName->setText("mail1");
  net.RegAddress->setText("admin@example.com");
  form.NextBtn->click();
  EXPECT_EQ(form.PageControl->currentWidget(), form.Page(TPage::Page31));
  EXPECT_EQ(controller.Model().PrimeEmail, "admin@example.com");

  net.InsGate->click();
  EXPECT_TRUE(controller.Gateway());
  EXPECT_EQ(form.PageControl->currentWidget(), form.Page(TPage::Page24));
  EXPECT_EQ(net.TesserAccounts->horizontalHeaderItem(1)->text(), "Email Addresses");
  // The page has to offer a row to type in; item() returns null for a missing cell, so the test
  // must not go on without it.
  ASSERT_EQ(net.TesserAccounts->rowCount(), 1);
  net.TesserAccounts->item(0, 0)->setText("Ann");
  net.TesserAccounts->item(0, 1)->setText("ann@example.com");
  form.NextBtn->click();
  // The edited row must come back as exactly one account, not as an addition to an empty one.
  ASSERT_EQ(controller.Model().Net.TesserAccounts.size(), 1u);
  EXPECT_EQ(controller.Model().Net.TesserAccounts[0].Addresses, "ann@example.com");

  // Step 4: an address typed and added shows in the list.
  controller.SetActivePage(TPage::Page34);
  form.Refresh();
  net.AddSendIP->setText("127.0.0.1");
  net.SendiPAdd->click();
  // A fatal check, since the next line dereferences the first item.
  ASSERT_EQ(net.SendIP->count(), 1);
  EXPECT_EQ(net.SendIP->item(0)->text(), "127.0.0.1");
}

}  // namespace
}  // namespace tesser
