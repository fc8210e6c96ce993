/*
 * Tests the key tools, the synchronisation page and bulk key creation against a logged-on engine.
 * File choices come from the scripted dialogs, so a test queues its answers before it clicks. What
 * the user would see is read back from the recorded messages and work boxes, and results are
 * checked in the settings, on disk or in the key tables.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <fstream>

#include "engine/ui/testing/QtTestApplication.h"
#include "manager/RemoteSync.h"
#include "manager/ui/CreateKeys.h"
#include "manager/ui/KeyTools.h"
#include "manager/ui/RemoteFileSync.h"
#include "manager/ui/tests/KeyPagesBed.h"
#include "platform/testing/RecordingCommandRunner.h"

namespace tesser {
namespace {

class KeyToolsTest : public testing::KeyPagesBed {
 protected:
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = folder / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(KeyToolsTest, OptimizeRunsUnderTheWorkBoxAndSendStartsTheDistribution) {
  TKeyTools tools(*mgr, session, &dialogs);
  tools.Button2->click();
  ASSERT_EQ(ui.work_boxes.size(), 1u);
  EXPECT_EQ(ui.work_boxes[0].Caption, "Please Wait...");
  EXPECT_EQ(ui.work_boxes[0].Text, "Optimizing TesserMail Key Database");
  EXPECT_TRUE(ui.work_boxes[0].Hidden);
  EXPECT_TRUE(std::filesystem::exists(mgr->RecipientsFile));

  testing::RecordingCommandRunner runner;
  SetDefaultCommandRunner(&runner);
  tools.SendTF->click();
  // Set between the two clicks, so the first start succeeds and the second fails. Both calls are
  // recorded, but one message appears, naming the program that could not be started.
  runner.result = ENOENT;
  tools.SendTF->click();
  // The runner is a local object, so the default must stop pointing at it before the test ends.
  SetDefaultCommandRunner(nullptr);
  const std::vector<std::string> expected = {Folder() + "Postglass", "DIST"};
  EXPECT_EQ(runner.calls, (std::vector<std::vector<std::string>>{expected, expected}));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].Text.find(Folder() + "Postglass"), std::string::npos);
}

TEST_F(KeyToolsTest, LoadKeyTellsAShortDSAKeyFile) {
  TKeyTools tools(*mgr, session, &dialogs);
  const std::string file = WriteFile("short.DSA", "Eve\nEEEE\n17/05/2031\n");
  dialogs.open_dsa.push_back(file);
  tools.LoadDSAPub->click();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].Text.find(file), std::string::npos);
  TKeyRecord eve;
  // The refused file must leave no recipient key behind, not even a partial one.
  EXPECT_FALSE(mgr->ReadRecipientKey("/EEEE", eve));
}

TEST_F(KeyToolsTest, SynchronisationNeedsItsInputAndRemembersTheRemoteFile) {
  Settings().WriteString("WORKSTATION", "REMFILE1", "/elsewhere/mykeys.DAT");
  TRemoteFileSyncPage page(*mgr, session, &dialogs);
  page.SyncStart->click();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].Text, kSyncInputMissing);
  EXPECT_TRUE(page.SyncStart->isEnabled());

  // The type's index picks the remembered setting: index 1 shows REMFILE1, and index 0 is stored
  // under REMFILE0 below.
  page.SyncType->setCurrentIndex(1);
  EXPECT_EQ(page.RemoteDBFile->text(), "/elsewhere/mykeys.DAT");
  const std::string remote = folder / "Recips.DAT";
  dialogs.remote.push_back(remote);
  page.SyncType->setCurrentIndex(0);
  page.SelectDBFile->click();
  ASSERT_EQ(dialogs.remote_offered.size(), 1u);
  EXPECT_EQ(dialogs.remote_offered[0].second, "Recips.DAT");
  EXPECT_EQ(page.RemoteDBFile->text().toStdString(), remote);
  page.RemoteFilePass->setText("remote-pw");
  page.SyncStart->click();
  // Still the one message from the first click, so this run had all its input and reported
  // nothing.
  EXPECT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(Settings().ReadString("WORKSTATION", "REMFILE0", ""), remote);
  EXPECT_TRUE(std::filesystem::exists(remote));
}

TEST_F(KeyToolsTest, BulkCreationMakesAKeyForEachRowWithANameAndAddresses) {
  // Either a comma or a tab ends the name. Bob's row is split at the tab, so the comma between his
  // two addresses stays in the address column.
  const std::string file =
      WriteFile("people.tab", "Ann,ann@x.example\r\nBob\tbob@x.example,robert@x.example\r\nnobody\r\n");
  dialogs.bulk.push_back(file);
  TCreateKeys dialog;
  dialog.SetClock([] { return EncodeDate(2026, 12, 13) + 0.5; });
  testing::TModalDriver driver;
  // Has to be in place before LoadKeysFromFile, because the dialog is modal and the test continues
  // after it closes.
  driver.OnDialog = [](QWidget& shown) {
    auto& create = dynamic_cast<TCreateKeys&>(shown);
    const QTableWidget& grid = *create.TesserAccounts;
    EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), "Name");
    EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), "Email Addresses");
    EXPECT_EQ(grid.horizontalHeaderItem(2)->text(), "Key Type");
    EXPECT_EQ(grid.columnWidth(1), 280);
    EXPECT_EQ(grid.rowCount(), 3);
    // A row with a single field puts it in the address column and has no name, so three rows give
    // two keys.
    EXPECT_EQ(grid.item(2, 1)->text(), "nobody");
    EXPECT_EQ(grid.item(1, 2)->text(), "Person");
    create.Create->click();
  };
  dialog.LoadKeysFromFile(*mgr, session, dialogs);
  EXPECT_TRUE(ui.messages.empty());
  const std::vector<std::string> keys = mgr->GetMyPrivateKeys();
  ASSERT_EQ(keys.size(), 2u);
  TKeyRecord bob;
  ASSERT_TRUE(mgr->GetOwnKey(KeyIdOfDisplayName(keys[1]), false, bob));
  EXPECT_EQ(bob.OwnerName, "Bob");
  EXPECT_EQ(bob.Addresses, "bob@x.example,robert@x.example");
  EXPECT_EQ(bob.Policy, "Default");
  // The clock stands at 13/12/2026, so the new key runs for one year.
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", bob.Expires), "13/12/2027");
}

}  // namespace
}  // namespace tesser
