/*
 * Tests the users page and the dialogs it opens: security level, new password, password change and
 * user settings. The fixture logs on as Dave at level 255 and selects Bob on the page. The dialogs
 * are modal, so each test sets the driver's OnDialog callback before the click that opens one, and
 * the click returns once the callback has answered it. Results are then read from the engine, the
 * settings file or a fresh logon, not just from the page.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "engine/tests/MgrTestBed.h"
#include "engine/ui/testing/QtTestApplication.h"
#include "manager/ui/UserDialogs.h"
#include "manager/ui/UserPage.h"
#include "proxy/ui/UserSets.h"

namespace tesser {
namespace {

class UserPageTest : public testing::MgrTestBed {
 protected:
  // Bob's level is written before the page is built, so the page lists him with it. 0x50 is 64 +
  // 16, bits 6 and 4, which the level dialog must show. Making his item current is enough to load
  // him, as the last check confirms before a test begins.
  void SetUp() override {
    MgrTestBed::SetUp();
    AddUserWithKeyFolders("Bob", "pw-Bob", folder.Path() / "Bob");
    mgr = LogOn("Dave", 255);
    TUserRec bob = mgr->ReadUser("Bob");
    bob.Level = 0x50;
    ASSERT_TRUE(mgr->WriteUser(bob));
    page = std::make_unique<TUserPage>(*mgr, session, /*standard_view=*/false);
    ASSERT_TRUE(page->ShowUsers());
    const auto found = page->UserList->findItems("Bob", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    page->UserList->setCurrentItem(found.first());
    ASSERT_EQ(page->UserLogonName->text(), "Bob");
  }

  // Opens the session on an engine separate from mgr, so the answer does not rest on what mgr
  // holds in memory.
  bool LogsOn(const std::string& name, const std::string& password) {
    auto engine = MakeMgr();
    TSessionRecord record;
    record.Name = name;
    record.Password = password;
    return engine->OpenSession(record);
  }

  TSessionRecord session;
  std::unique_ptr<TTesserMGR> mgr;
  // Declared last, so the page goes before the engine and the session it was built with.
  std::unique_ptr<TUserPage> page;
};

TEST_F(UserPageTest, TheLevelDialogShowsTheBitsAndStoresTheirSum) {
  testing::TModalDriver driver;
  std::vector<bool> shown;
  driver.OnDialog = [&](QWidget& dialog) {
    auto& level = dynamic_cast<TSecurityLevel&>(dialog);
    EXPECT_EQ(level.windowTitle(), "Security Level");
    // Box i stands for bit i. The marks are collected before the next loop changes them, so shown
    // holds Bob's 0x50: boxes 4 and 6. The loop then leaves only boxes 5 and 7 checked, 32 + 128 =
    // 160.
    for (QCheckBox* check : level.Checks) shown.push_back(check->isChecked());
    for (std::size_t i = 0; i < level.Checks.size(); ++i) level.Checks[i]->setChecked(i == 5 || i == 7);
    EXPECT_EQ(level.Checks[5]->text(), "Edit Trust Data");
    EXPECT_EQ(level.Checks[7]->text(), "Administrator");
    level.Ok->click();
  };
  EXPECT_FALSE(page->UpdateUser->isEnabled());
  page->ChangeSecLevel->click();
  EXPECT_EQ(shown, (std::vector<bool>{false, false, false, false, true, false, true, false}));
  EXPECT_EQ(page->ULevel->text(), "Level 160");
  // Ok in the dialog leaves the page with a pending change; the stored level is read only after
  // UpdateUser.
  EXPECT_TRUE(page->UpdateUser->isEnabled());
  EXPECT_TRUE(page->ResetUser->isEnabled());
  page->UpdateUser->click();
  EXPECT_FALSE(page->UpdateUser->isEnabled());
  EXPECT_EQ(mgr->ReadUser("Bob").Level, 160);
}

TEST_F(UserPageTest, BelowLevel255TheLevelControlsAreDisabledAndSayWhy) {
  EXPECT_TRUE(page->ULevel->isEnabled());
  EXPECT_TRUE(page->ChangeSecLevel->isEnabled());
  EXPECT_TRUE(page->ChangeSecLevel->toolTip().isEmpty());
  // 0xF0 is 240 and includes bit 7, the Administrator box, yet it is below 255, so that bit alone
  // does not open the level controls. Refresh() makes the page look at the new level.
  mgr->UserLevel = 0xF0;
  page->Refresh();
  for (QPushButton* level : {page->ULevel, page->ChangeSecLevel}) {
    EXPECT_FALSE(level->isEnabled());
    EXPECT_EQ(level->toolTip(), "Only a user at level 255 may change a level");
  }
}

TEST_F(UserPageTest, ANewUsersPasswordMustBeTypedTwiceAlike) {
  // The typed name has to be ready before the click, since AddUser asks for it during the click.
  ui.Type("Erin");
  page->AddUser->click();
  EXPECT_EQ(page->UserLogonName->text(), "Erin");

  testing::TModalDriver driver;
  QString caption;
  // One call covers both attempts: the first New is refused with a message and leaves the form
  // open, the second is accepted. That is why exactly one message is expected.
  driver.OnDialog = [&](QWidget& dialog) {
    auto& form = dynamic_cast<TPasswordForm&>(dialog);
    caption = form.windowTitle();
    form.NewPass->setText("erin-1");
    form.ConfirmPass->setText("erin-2");
    form.New->click();  // refused: the dialog stays
    EXPECT_TRUE(form.isVisible());
    form.ConfirmPass->setText("erin-1");
    form.New->click();
  };
  // The password is asked for here and not in AddUser, so the driver is set up only after the user
  // has been added.
  page->UpdateUser->click();
  EXPECT_EQ(caption, "New Password for Erin");
  ASSERT_EQ(driver.Messages().size(), 1u);
  EXPECT_EQ(driver.Messages()[0].text,
            "The New Password and Confirm Password must be identical, please re-enter your new password");
  EXPECT_TRUE(LogsOn("Erin", "erin-1"));
}

TEST_F(UserPageTest, ThePasswordChangeDialogStartsEmptyAndNeedsTheConfirmation) {
  testing::TModalDriver driver;
  int shown = 0;
  driver.OnDialog = [&](QWidget& dialog) {
    auto& change = dynamic_cast<TchgPass&>(dialog);
    ++shown;
    EXPECT_EQ(change.uName->text(), "Bob");
    EXPECT_TRUE(change.OPass->text().isEmpty());
    EXPECT_TRUE(change.NPass->text().isEmpty());
    EXPECT_EQ(change.OPass->echoMode(), QLineEdit::Password);
    // The current password goes in OPass. Only the confirmation is wrong at the first Ok, so the
    // one message must come from that mismatch.
    change.OPass->setText("pw-Bob");
    change.NPass->setText("new-Bob");
    change.CPass->setText("other");
    change.Ok->click();  // refused: the dialog stays
    change.CPass->setText("new-Bob");
    change.Ok->click();
  };
  page->Cpassword->click();
  ASSERT_EQ(driver.Messages().size(), 1u);
  EXPECT_EQ(driver.Messages()[0].text, "The New Password must be the same as the Confirm Password");
  EXPECT_TRUE(LogsOn("Bob", "new-Bob"));
  // The old password must stop working too; the new one being accepted does not show that by
  // itself.
  EXPECT_FALSE(LogsOn("Bob", "pw-Bob"));
  // Shown again, the edits are empty once more.
  driver.OnDialog = [&](QWidget& dialog) {
    auto& change = dynamic_cast<TchgPass&>(dialog);
    ++shown;
    EXPECT_TRUE(change.OPass->text().isEmpty());
    change.Cancel->click();
  };
  page->Cpassword->click();
  // Counts the dialogs, because expectations inside a callback that never ran would pass silently.
  EXPECT_EQ(shown, 2);
}

TEST_F(UserPageTest, TheUserSettingsDialogStoresOptionsAndWorkstationKeys) {
  testing::TModalDriver driver;
  driver.OnDialog = [&](QWidget& dialog) {
    auto& sets = dynamic_cast<TUserSets&>(dialog);
    EXPECT_EQ(sets.windowTitle(), "User Settings");
    // The choice at index 1 is stored as CompType 1 in Bob's user options, while the other two
    // values go to the workstation's settings file, so the checks read two places.
    TUserSets::SetItemIndex(*sets.SelectComp, 1);
    sets.AutoLogoff->setValue(20);
    sets.PassShare->setChecked(true);
    sets.Update->click();
  };
  page->UserSettings->click();
  EXPECT_EQ(mgr->LoadUserOptions("Bob").CompType, 1);
  EXPECT_TRUE(Settings().ReadBool("WORKSTATION", "SHARE", false));
  EXPECT_EQ(Settings().ReadInteger("DESKTOP", "TIMEOUT", 0), 20);
}

}  // namespace
}  // namespace tesser
