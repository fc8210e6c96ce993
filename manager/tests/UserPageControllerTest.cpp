/*
 * Drives TUserPageController against an engine working on a temporary users file, with every
 * dialog answered from a script. The UserPage fixture stores users and policies, logs on, and
 * passes its session and dialogs to the controller. A test calls ShowPage first to load the list,
 * queues an answer before the call that asks for it, and then compares what the page holds with
 * what the engine reads back or with the raw bytes of the users file. The last two tests check the
 * dialog models alone, without an engine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <sstream>

#include "engine/tests/MgrTestBed.h"
#include "manager/UserDialogModels.h"
#include "manager/UserPageController.h"

namespace tesser {
namespace {

// Answers queued per dialog; an empty queue answers Cancel.
class ScriptedDialogs : public IUserPageDialogs {
 public:
  std::optional<std::int32_t> AskLevel(std::int32_t level) override {
    level_asked.push_back(level);
    return Next(levels);
  }
  std::optional<std::string> AskNewPassword(const std::string& caption) override {
    password_captions.push_back(caption);
    return Next(new_passwords);
  }
  std::optional<TPasswordChange> AskPasswordChange(const std::string& user) override {
    change_users.push_back(user);
    return Next(changes);
  }
  // The values are recorded before they are overwritten, so settings_shown holds what the page
  // offered and not what was answered. The answer is not used up: once set, it accepts every later
  // showing too.
  bool EditUserSettings(TUserSettingsEdit& values) override {
    settings_shown.push_back(values);
    if (!settings_answer) return false;
    values = *settings_answer;
    return true;
  }
  std::optional<std::string> ChooseDataFile(const std::string& folder) override {
    file_folders.push_back(folder);
    return Next(files);
  }

  // Takes the oldest answer off the queue. A queued nullopt is an explicit Cancel and gives the
  // caller the same result as an empty queue.
  template <typename T>
  static std::optional<T> Next(std::deque<std::optional<T>>& queue) {
    if (queue.empty()) return std::nullopt;
    std::optional<T> answer = queue.front();
    queue.pop_front();
    return answer;
  }

  std::deque<std::optional<std::int32_t>> levels;
  std::deque<std::optional<std::string>> new_passwords;
  std::deque<std::optional<TPasswordChange>> changes;
  std::optional<TUserSettingsEdit> settings_answer;
  std::deque<std::optional<std::string>> files;
  // What the page passed to each dialog, in the order of the calls. An entry is added even when
  // the answer is Cancel, so an empty list proves that the dialog never opened.
  std::vector<std::int32_t> level_asked;
  std::vector<std::string> password_captions;
  std::vector<std::string> change_users;
  std::vector<TUserSettingsEdit> settings_shown;
  std::vector<std::string> file_folders;
};

class UserPage : public testing::MgrTestBed {
 protected:
  // Comparing raw bytes catches any write at all, also one that a read through the engine would
  // not show. The binary mode keeps line ends as they are stored.
  std::string UsersFileBytes() const {
    std::ifstream in(folder.Path() / "Users.INI", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // The engine logged on as the user at the level, with Bob and Carol beside him and two policies.
  std::unique_ptr<TTesserMGR> Start(const std::string& user, std::int32_t level) {
    AddUserWithKeyFolders("Bob", "pw-Bob", folder.Path() / "Bob");
    AddUserWithKeyFolders("Carol", "pw-Carol", folder.Path() / "Carol");
    Users().WriteString("Policies", "Strict", "1");
    Users().WriteString("Policies", "Open", "1");
    // A new user starts with these two folders; the test that adds Erin expects them on the page
    // before anything is stored.
    Users().WriteString("Default", "PERSONALDB", "/keys/default/");
    Users().WriteString("Default", "SHAREDDB", "/keys/shared/");
    auto mgr = LogOn(user, level);
    session.Name = user;
    return mgr;
  }

  TUserPageController Page(TTesserMGR& mgr, bool standard_view = false) {
    // The controller is built directly in the caller's variable, so it needs neither a copy nor a
    // move constructor.
    return TUserPageController(mgr, session, dialogs, standard_view);
  }

  // A separate engine does the logon, so the answer rests on what was stored and not on what the
  // engine under test still holds in memory.
  bool LogsOn(const std::string& name, const std::string& password) {
    auto engine = MakeMgr();
    TSessionRecord record;
    record.Name = name;
    record.Password = password;
    return engine->OpenSession(record);
  }

  TSessionRecord session;
  ScriptedDialogs dialogs;
};

TEST_F(UserPage, TheListFollowsTheLevelAndTheView) {
  struct Case {
    std::int32_t level;
    bool standard_view;
    std::vector<std::string> users;
  };
  // 0x50 and 0x7F lack bit 0x80 and show only the user himself, and so does level 255 in the
  // standard view. In the full list " Default" comes first because its leading space sorts before
  // the letters.
  for (const Case& c : {Case{0x50, false, {"Dave"}}, Case{255, true, {"Dave"}}, Case{0x7F, false, {"Dave"}},
                        Case{255, false, {" Default", "Bob", "Carol", "Dave"}},
                        // Level 128 alone: GetUsers answers by bits 0x20 and 0x10, and gives nothing.
                        Case{128, false, {}}}) {
    auto mgr = Start("Dave", c.level);
    TUserPageController page = Page(*mgr, c.standard_view);
    ASSERT_TRUE(page.ShowPage());
    EXPECT_EQ(page.Users(), c.users) << c.level << " " << c.standard_view;
    // Level 128 gives an empty list although ShowPage succeeds, so there is no first entry to
    // compare.
    if (!c.users.empty()) {
      EXPECT_EQ(page.Selected(), 0);
      EXPECT_EQ(page.Held().Name, c.users[0]);
      EXPECT_TRUE(page.UserSettingsEnabled());
      // Each level that gets this far has bit 0x40, for example 0x50 = 0x40 + 0x10, so true is
      // expected. The policy test covers a level without the bit.
      EXPECT_EQ(page.ChangePolicyEnabled(), (c.level & 0x40) != 0);
      EXPECT_FALSE(page.UpdateEnabled());
    }
  }
}

TEST_F(UserPage, ACancelledLogonLeavesThePageAsItWas) {
  AddUserWithKeyFolders("Bob", "pw-Bob", folder.Path() / "Bob");
  auto mgr = MakeMgr();  // not logged on; the fake person cancels the logon dialog
  TUserPageController page = Page(*mgr);
  EXPECT_FALSE(page.ShowPage());
  EXPECT_TRUE(page.Users().empty());
  // -1 stands for no selection; 0 would already be the first user.
  EXPECT_EQ(page.Selected(), -1);
}

TEST_F(UserPage, OnlyTheFullAdministratorChangesLevels) {
  // Each level is one bit short of 255: 0x7F lacks 0x80 and 0xFE lacks 0x01. Together they show
  // that the whole value counts and not a single administrator bit.
  for (const std::int32_t level : {0x7F, 0xFE}) {
    auto mgr = Start("Bob", level);
    // The lambda changes only the level in the record it reads, so the other fields are written
    // back as they were. 0x50 differs from both loop levels and from the 255 queued below, so an
    // unwanted change would show.
    ASSERT_TRUE(mgr->WriteUser([&] {
      TUserRec bob = mgr->ReadUser("Bob");
      bob.Level = 0x50;
      return bob;
    }()));
    TUserPageController page = Page(*mgr);
    ASSERT_TRUE(page.ShowPage());
    // 0xFE lists every user, " Default" first.
    const auto bob = std::find(page.Users().begin(), page.Users().end(), "Bob");
    // Must hold before the position is computed, since end() would give an index past the list.
    ASSERT_NE(bob, page.Users().end());
    page.SelectUser(static_cast<int>(bob - page.Users().begin()));
    // Were the dialog to open, it would find this answer and the level would become 255. Without
    // it a Cancel could hide the mistake.
    dialogs.levels.push_back(255);
    page.ChangeLevel();
    EXPECT_TRUE(dialogs.level_asked.empty()) << level;
    EXPECT_EQ(page.Held().Level, 0x50) << level;
    // Other edits still store, with the level as it was.
    page.SetDefaultEmail("bob@example.org");
    page.Update();
    EXPECT_EQ(mgr->ReadUser("Bob").Level, 0x50);
    EXPECT_EQ(mgr->ReadUser("Bob").DefaultEmail, "bob@example.org");
    // The refused call left its 255 in the queue. Answers are taken oldest first, so the
    // administrator's ChangeLevel below would otherwise get 255 before its own 160.
    dialogs.levels.clear();
  }

  auto admin = Start("Dave", 255);
  TUserPageController page = Page(*admin);
  ASSERT_TRUE(page.ShowPage());
  page.SelectUser(1);  // Bob
  // Box i stands for bit i, so the checked boxes 5 and 7 give 32 + 128 = 160.
  dialogs.levels.push_back(GetLevelFromChecks({false, false, false, false, false, true, false, true}));
  page.ChangeLevel();
  // The dialog starts from the level Bob was given in the loop above, which is still stored.
  EXPECT_EQ(dialogs.level_asked, std::vector<std::int32_t>{0x50});
  EXPECT_EQ(page.LevelText(), "Level 160");
  EXPECT_TRUE(page.UpdateEnabled());
  page.Update();
  EXPECT_FALSE(page.UpdateEnabled());
  EXPECT_EQ(admin->ReadUser("Bob").Level, 160);
}

TEST_F(UserPage, AddingAUserStoresNothingUntilItsPasswordIsGiven) {
  auto mgr = Start("Dave", 255);
  TUserPageController page = Page(*mgr);
  ASSERT_TRUE(page.ShowPage());
  // Taken after ShowPage, so that only what AddUser and Update do is measured.
  const std::string before = UsersFileBytes();

  ui.Type("Erin");
  page.AddUser();
  ASSERT_EQ(ui.text_prompts.size(), 1u);
  EXPECT_EQ(ui.text_prompts[0].Title, "Add New User");
  EXPECT_EQ(ui.text_prompts[0].Prompt, "Enter the name of the User");
  EXPECT_EQ(page.Held().Name, "Erin");
  EXPECT_EQ(page.Held().Level, 0);
  // Until an Update succeeds the new user exists only in the page's held record.
  EXPECT_FALSE(page.Held().Present);
  EXPECT_EQ(page.PersonalFolder(), "/keys/default/");
  EXPECT_EQ(page.SharedFolder(), "/keys/shared/");
  EXPECT_TRUE(page.UpdateEnabled());

  // No password is queued, so the dialog answers Cancel. The held record must survive this,
  // because the second Update below completes the same user.
  page.Update();  // the password dialog is cancelled
  EXPECT_EQ(dialogs.password_captions, std::vector<std::string>{"New Password for Erin"});
  EXPECT_EQ(UsersFileBytes(), before);
  EXPECT_EQ(page.Held().Name, "Erin");

  dialogs.levels.push_back(0x13);
  page.ChangeLevel();
  dialogs.new_passwords.push_back("erin's pw");
  page.Update();
  EXPECT_TRUE(LogsOn("Erin", "erin's pw"));
  EXPECT_EQ(mgr->ReadUser("Erin").Level, 0x13);
  EXPECT_EQ(mgr->ReadUser("Erin").PersonalFolder, "/keys/default/");
}

TEST_F(UserPage, ANameTheEngineRefusesIsShownAndNothingStored) {
  auto mgr = Start("Dave", 255);
  TUserPageController page = Page(*mgr);
  ASSERT_TRUE(page.ShowPage());
  const std::string before = UsersFileBytes();
  for (const char* name : {"Users", "Eve=1"}) {
    // Cleared for each name, so that the count of one below belongs to this name alone.
    ui.messages.clear();
    ui.Type(name);
    page.AddUser();
    // With a password at hand, a cancelled dialog cannot be the reason why nothing is stored.
    dialogs.new_passwords.push_back("pw");
    page.Update();
    EXPECT_EQ(UsersFileBytes(), before) << name;
    ASSERT_EQ(ui.messages.size(), 1u) << name;
    EXPECT_EQ(ui.messages[0].Text, mgr->LastError);
    EXPECT_FALSE(mgr->LastError.empty());
  }
  // Below 255 no name is even asked for.
  auto user = Start("Bob", 0x7F);
  TUserPageController own = Page(*user);
  ASSERT_TRUE(own.ShowPage());
  // Earlier prompts stay on record, so the check is that the count does not grow.
  const std::size_t prompts = ui.text_prompts.size();
  own.AddUser();
  EXPECT_EQ(ui.text_prompts.size(), prompts);
}

TEST_F(UserPage, APolicyIsStoredAtOnceEvenWhenCancelFollows) {
  auto mgr = Start("Dave", 255);
  TUserPageController page = Page(*mgr);
  ASSERT_TRUE(page.ShowPage());
  page.SelectUser(1);  // Bob
  // An edit left pending on purpose: choosing a policy must store the policy without taking this
  // along.
  page.SetDefaultEmail("unstored@example.org");
  page.OpenPolicyChooser();
  ASSERT_TRUE(page.PolicyChooserShown());
  // The choices are sorted, not in the order Start wrote them, so index 1 is "Strict".
  EXPECT_EQ(page.PolicyChoices(), (std::vector<std::string>{"Open", "Strict"}));
  EXPECT_EQ(page.PolicyChoice(), -1);  // "Default" is no policy of the list

  // Leaving without a choice keeps the chooser open and stores nothing.
  page.LeavePolicyChooser(-1);
  EXPECT_TRUE(page.PolicyChooserShown());
  EXPECT_EQ(mgr->ReadUser("Bob").PolicyName, "Default");

  page.LeavePolicyChooser(1);
  EXPECT_FALSE(page.PolicyChooserShown());
  EXPECT_EQ(page.PolicyText(), "Strict");
  // Cancel drops the pending e-mail address but cannot take back the policy, which is already in
  // the users file.
  page.Cancel();
  EXPECT_FALSE(page.UpdateEnabled());
  EXPECT_EQ(page.PolicyText(), "Strict");
  EXPECT_EQ(mgr->ReadUser("Bob").PolicyName, "Strict");
  // The other edits were not stored with it.
  EXPECT_EQ(mgr->ReadUser("Bob").DefaultEmail, "");
  EXPECT_EQ(page.DefaultEmail(), "");

  // Without bit 0x40 the chooser does not open.
  auto plain = Start("Bob", 0x3F);
  TUserPageController own = Page(*plain);
  ASSERT_TRUE(own.ShowPage());
  own.OpenPolicyChooser();
  EXPECT_FALSE(own.PolicyChooserShown());
}

TEST_F(UserPage, FoldersComeFromTheDataFileDialogOrAreCleared) {
  auto mgr = Start("Bob", 0x50);
  TUserPageController page = Page(*mgr);
  ASSERT_TRUE(page.ShowPage());
  const std::string shown = page.PersonalFolder();
  dialogs.files.push_back(std::nullopt);
  page.ChoosePersonalFolder();
  EXPECT_EQ(dialogs.file_folders, std::vector<std::string>{shown});
  EXPECT_FALSE(page.UpdateEnabled());
  // The page keeps the chosen file's path up to and including the last slash and drops the file
  // name.
  dialogs.files.push_back("/data/keys/MYKEYS.DAT");
  page.ChoosePersonalFolder();
  EXPECT_EQ(page.PersonalFolder(), "/data/keys/");
  page.ClearSharedFolder();
  EXPECT_EQ(page.SharedFolder(), "");
  page.Update();
  EXPECT_EQ(mgr->ReadUser("Bob").PersonalFolder, "/data/keys/");
  EXPECT_EQ(mgr->ReadUser("Bob").SharedFolder, "");
}

TEST_F(UserPage, TheDefaultEntryIsRefusedThreeTimes) {
  auto mgr = Start("Dave", 255);
  TUserPageController page = Page(*mgr);
  ASSERT_TRUE(page.ShowPage());
  ASSERT_EQ(page.Users()[0], " Default");
  const std::string before = UsersFileBytes();
  // ShowPage selects entry 0, so all three calls act on " Default". Each is refused before its
  // dialog opens, as the empty dialog records below show.
  page.DeleteUser();
  page.ChangePassword();
  page.EditUserSettings();
  ASSERT_EQ(ui.messages.size(), 3u);
  EXPECT_EQ(ui.messages[0].Text, "You can not delete the Adminstrator or Default users.");
  EXPECT_EQ(ui.messages[1].Text, "You can not change the Password for the Default user");
  EXPECT_EQ(ui.messages[2].Text, "You can not change the User Settings for the Default user");
  EXPECT_TRUE(dialogs.change_users.empty());
  EXPECT_TRUE(dialogs.settings_shown.empty());
  EXPECT_EQ(UsersFileBytes(), before);
}

TEST_F(UserPage, DeletingAUserAsksAndShowsTheListAgain) {
  auto mgr = Start("Dave", 255);
  TUserPageController page = Page(*mgr);
  ASSERT_TRUE(page.ShowPage());
  page.SelectUser(1);  // Bob
  page.DeleteUser();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].Text, "Delete the UserBob");
  EXPECT_EQ(ui.messages[0].Buttons, TMsgButtons::OKCancel);
  // The page has read its list again, so positions known before the deletion no longer fit: index
  // 1 is now Carol.
  EXPECT_EQ(page.Users(), (std::vector<std::string>{" Default", "Carol", "Dave"}));
  EXPECT_FALSE(LogsOn("Bob", "pw-Bob"));
}

TEST_F(UserPage, AWrongOldPasswordChangesNothingSilently) {
  auto mgr = Start("Dave", 255);
  TUserPageController page = Page(*mgr);
  ASSERT_TRUE(page.ShowPage());
  page.SelectUser(1);  // Bob
  const std::string before = UsersFileBytes();
  // The two new passwords agree, so the wrong old one is the only reason for a refusal.
  dialogs.changes.push_back(AcceptPasswordChange("not bob's", "new-pw", "new-pw"));
  page.ChangePassword();
  EXPECT_EQ(dialogs.change_users, std::vector<std::string>{"Bob"});
  EXPECT_EQ(UsersFileBytes(), before);
  EXPECT_TRUE(ui.messages.empty());

  dialogs.changes.push_back(AcceptPasswordChange("pw-Bob", "new-pw", "new-pw"));
  page.ChangePassword();
  EXPECT_FALSE(LogsOn("Bob", "pw-Bob"));
  EXPECT_TRUE(LogsOn("Bob", "new-pw"));

  // An emptied password logs on without one.
  dialogs.changes.push_back(AcceptPasswordChange("new-pw", "", ""));
  page.ChangePassword();
  EXPECT_TRUE(LogsOn("Bob", ""));
}

TEST_F(UserPage, UserSettingsStoreTheFiveOptionsAndTheThreeKeys) {
  auto mgr = Start("Bob", 0x50);
  TUserPageController page = Page(*mgr);
  ASSERT_TRUE(page.ShowPage());
  Settings().WriteBool("WORKSTATION", "SHARE", true);

  page.EditUserSettings();  // cancelled
  ASSERT_EQ(dialogs.settings_shown.size(), 1u);
  EXPECT_TRUE(dialogs.settings_shown[0].PassShare);
  EXPECT_TRUE(dialogs.settings_shown[0].StartLogon);
  EXPECT_EQ(dialogs.settings_shown[0].AutoLogoff, 0);
  // No timeout is stored yet: the 0 shown above is the default, and Cancel must not write it.
  EXPECT_FALSE(Settings().ValueExists("DESKTOP", "TIMEOUT"));

  TUserSettingsEdit edit;
  edit.Options = {2, 48000, 1, 64000, true};
  edit.PassShare = false;
  edit.StartLogon = false;
  edit.AutoLogoff = 15;
  dialogs.settings_answer = edit;
  page.EditUserSettings();
  EXPECT_EQ(mgr->LoadUserOptions("Bob"), edit.Options);
  // Each read passes a default that differs from the expected value, so a key that was never
  // written fails the check.
  EXPECT_FALSE(Settings().ReadBool("WORKSTATION", "SHARE", true));
  EXPECT_FALSE(Settings().ReadBool("STARTUP", "STARTUP", true));
  EXPECT_EQ(Settings().ReadInteger("DESKTOP", "TIMEOUT", 0), 15);
  // The next showing reads what was stored.
  page.EditUserSettings();
  EXPECT_EQ(dialogs.settings_shown.back().Options, edit.Options);
  EXPECT_EQ(dialogs.settings_shown.back().AutoLogoff, 15);
}

TEST(UserDialogModels, LevelsAreTheSumOfTheCheckedBoxes) {
  // Going to boxes and back must lose nothing; 0x50 checks boxes 4 and 6, and 16 + 64 = 80 again.
  for (const std::int32_t level : {0, 1, 0x50, 160, 255})
    EXPECT_EQ(GetLevelFromChecks(SetLevelChecks(level)), level);
  EXPECT_EQ(GetLevelFromChecks({false, false, false, false, false, true, false, true}), 160);
  // 0x41 = 64 + 1, which checks boxes 6 and 0.
  const TLevelChecks checks = SetLevelChecks(0x41);
  EXPECT_TRUE(checks[0]);
  EXPECT_TRUE(checks[6]);
  EXPECT_FALSE(checks[7]);
}

TEST(UserDialogModels, PasswordsMustAgreeAndEmptyOnesBecomeThePlaceholder) {
  EXPECT_EQ(AcceptNewPassword("a", "b"), std::nullopt);
  EXPECT_EQ(AcceptNewPassword("same", "same"), "same");
  EXPECT_FALSE(AcceptPasswordChange("old", "new", "other"));
  // Two empty new passwords agree and are accepted; the old and the new one are each replaced by
  // kEmptyPassword.
  const std::optional<TPasswordChange> emptied = AcceptPasswordChange("", "", "");
  ASSERT_TRUE(emptied);
  EXPECT_EQ(emptied->OldPassword, kEmptyPassword);
  EXPECT_EQ(emptied->NewPassword, kEmptyPassword);
  const std::optional<TPasswordChange> typed = AcceptPasswordChange("old", "new", "new");
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->OldPassword, "old");
  EXPECT_EQ(typed->NewPassword, "new");
}

}  // namespace
}  // namespace tesser
