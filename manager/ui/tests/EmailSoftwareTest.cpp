/*
 * Checks the page that finds mail accounts and switches their protection on and off, against
 * prepared machines with a registry and a WS.INI of their own. A test triggers a page command,
 * then compares three places that have to agree: the widgets, the stored settings and the
 * registry. Messages go to a fake user interface that collects them, while the drive dialog is a
 * real one worked by a modal driver.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "engine/tests/FakeEngineUi.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "manager/ui/CheckLB.h"
#include "manager/ui/DrvForm.h"
#include "manager/ui/EmailSoftware.h"
#include "platform/IniFile.h"
#include "platform/testing/FixtureRoot.h"

namespace tesser {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(TM_MAILCLIENTS_DATA_DIR);

// A machine of the mail-client fixtures with the program folder whose WS.INI the page works on.
class SoftwareMachine {
 public:
  // An empty scenario passes an empty path, because joining an empty name to kData would still
  // give the data folder itself.
  explicit SoftwareMachine(const std::string& scenario)
      : root_(scenario.empty() ? fs::path() : kData / scenario) {
    // The members are already built when this runs, so the page exists before its folder does; the
    // folder is there before a test gives the first command.
    fs::create_directories(root_.Path() / "program");
  }

  std::string SettingsFile() const { return (root_.Path() / "program" / "WS.INI").string(); }
  // Each call makes a new object, so a check doesn't rest on one opened before the page wrote the
  // file.
  IniFile Ini() const { return IniFile(SettingsFile()); }

  // The order of these members matters: page_ takes its path from root_ and a reference to ui_, so
  // both must be built before it and destroyed after it.
  testing::TFixtureRoot root_;
  testing::FakeEngineUi ui_;
  TEmailSoftware page_{SettingsFile(), ui_};
};

TEST(EmailSoftwareTest, StartProtectsTheDetectedAccountAndStopRestoresIt) {
  SoftwareMachine machine("navigator");
  TEmailSoftware& page = machine.page_;
  // One fixed drive: the detection runs without asking for drives.
  testing::TModalDriver driver;
  page.AddEmailClick();
  EXPECT_EQ(driver.Dialogs(), 0);
  ASSERT_EQ(page.softwarelist->count(), 1);
  EXPECT_TRUE(page.softwarelist->isEnabled());
  EXPECT_EQ(page.Progress->text(), "");
  EXPECT_FALSE(page.softwarelist->Checked(0));
  EXPECT_EQ(page.ProductName->text(), "Netscape Navigator");
  EXPECT_EQ(page.AccountName->text(), "Ann Lee");
  EXPECT_EQ(page.SoftType->text(), "Client");
  EXPECT_EQ(page.OrgPOP3->text(), "pop.example.com:2110");
  // Detection alone changes no account: the original server is known, but no local address stands
  // in for it yet.
  EXPECT_EQ(page.NewPOP3->text(), "Not Mapped");
  EXPECT_FALSE(page.STARTTesser->isHidden());
  EXPECT_TRUE(page.STOPTesser->isHidden());
  EXPECT_FALSE(page.ForceReset->isHidden());

  page.STARTTesser->click();
  EXPECT_TRUE(machine.root_.RegistryMatches(kData / "navigator" / "protected"));
  EXPECT_TRUE(page.softwarelist->Checked(0));
  EXPECT_EQ(page.NewPOP3->text(), "127.0.1.1:110");
  EXPECT_EQ(machine.Ini().ReadString("OUTMAPSERVER", "127.0.1.1:110", ""), "pop.example.com:2110");
  EXPECT_TRUE(page.STARTTesser->isHidden());
  EXPECT_FALSE(page.STOPTesser->isHidden());
  ASSERT_EQ(machine.ui_.messages.size(), 1u);
  EXPECT_EQ(machine.ui_.messages[0].Text,
            "You may need to restart your Computer for the changes to take effect.");

  page.STOPTesser->click();
  EXPECT_TRUE(machine.root_.RegistryMatches(kData / "navigator" / "unprotected"));
  EXPECT_FALSE(page.softwarelist->Checked(0));
  // The default given is true, so only a stored false passes; a missing entry would fail. The same
  // holds for the Active check in the refusal test.
  EXPECT_FALSE(machine.Ini().ReadBool("UNINSTALL1", "Active", true));
  ASSERT_EQ(machine.ui_.messages.size(), 2u);
  EXPECT_EQ(machine.ui_.messages[1].Text,
            "You may need to restart the Email Programs for the changes to take effect.");
}

TEST(EmailSoftwareTest, WithTwoDrivesTheDriveChoiceComesFirstAndClosingItRunsNothing) {
  SoftwareMachine machine("files");
  TEmailSoftware& page = machine.page_;
  testing::TModalDriver driver;
  int drives_listed = 0;
  // Turns the dialog down on the first round. Nothing may have been detected or written by then,
  // which the missing settings file shows.
  driver.OnDialog = [&](QWidget& dialog) {
    auto& form = dynamic_cast<TDrvForm&>(dialog);
    drives_listed = form.DrvList->count();
    form.reject();
  };
  page.AddEmailClick();
  EXPECT_EQ(drives_listed, 2);
  EXPECT_FALSE(fs::exists(machine.SettingsFile()));
  EXPECT_TRUE(page.softwarelist->isEnabled());
  EXPECT_EQ(page.softwarelist->count(), 0);

  driver.OnDialog = [&](QWidget& dialog) { dynamic_cast<TDrvForm&>(dialog).OKBtn->click(); };
  page.AddEmailClick();
  // The driver counts over both rounds: one dialog rejected, one accepted.
  EXPECT_EQ(driver.Dialogs(), 2);
  EXPECT_GT(page.softwarelist->count(), 0);
  EXPECT_TRUE(machine.Ini().SectionExists("UNINSTALL1"));
}

TEST(EmailSoftwareTest, AProtectionTheStoreRefusesIsShownAndLeavesTheAccountUnprotected) {
  SoftwareMachine machine("");
  // The accounts are written by hand, without a detection. The first has an equals sign in its
  // POP3 server name, the entry that the store turns down; the second is a server, not a client.
  std::ofstream(machine.SettingsFile())
      << "[UNINSTALL1]\nSoftware=Eudora\nName=Ann\nDetectType=3\nOrgPOP3=pop=example.com\nOrgSMTP=smtp."
         "example.com\n"
         "Active=0\n[UNINSTALL2]\nSoftware=Network Server\nIsClient=0\nDetectType=99\n";
  TEmailSoftware& page = machine.page_;
  // Fills the list from the records already in the file.
  page.EmailSoftClick();
  ASSERT_EQ(page.softwarelist->count(), 2);
  page.STARTTesserClick();
  ASSERT_EQ(machine.ui_.messages.size(), 1u);
  // The message must name the offending server. The checks after it show that the refusal left
  // nothing half done: Active stays 0, there is no mapping section and the row is unticked.
  EXPECT_NE(machine.ui_.messages[0].Text.find("pop=example.com"), std::string::npos)
      << machine.ui_.messages[0].Text;
  EXPECT_FALSE(machine.Ini().ReadBool("UNINSTALL1", "Active", true));
  EXPECT_FALSE(machine.Ini().SectionExists("OUTMAPSERVER"));
  EXPECT_FALSE(page.softwarelist->Checked(0));

  // A server record shows as such, without the commands.
  page.softwarelist->setCurrentRow(1);
  // Selecting a row from code is not a click, so the click handler is called here to refresh the
  // details.
  page.SoftwareListClick();
  EXPECT_EQ(page.SoftType->text(), "Server");
  EXPECT_TRUE(page.STARTTesser->isHidden());
  EXPECT_TRUE(page.ForceReset->isHidden());
}

}  // namespace
}  // namespace tesser
