/*
 * Exercises the handling of accounts in the users file: adding, reading, writing, deleting and
 * changing passwords, with a look at the file or a real logon afterwards. A user's verifier opens
 * with the password and carries the password's hash, followed by the shared database secret when a
 * logged-on user made the account. LogsOn opens a session on a fresh engine and keeps the secret
 * found there, so a test can tell whether two users reach the same database. Where calls must be
 * refused, the file is compared byte for byte with its earlier state.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/tests/MgrTestBed.h"

namespace tesser {
namespace {

class MgrUsers : public testing::MgrTestBed {
 protected:
  std::string UsersFileBytes() const {
    std::ifstream in(folder.Path() / "Users.INI", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  static TUserRec Rec(const std::string& name, std::int32_t level = 1) {
    TUserRec user;
    user.Name = name;
    user.PersonalFolder = "/keys/" + name + "/";
    user.SharedFolder = "/keys/shared/";
    user.PolicyName = "Strict";
    user.DefaultEmail = name + "@example.com";
    user.Level = level;
    return user;
  }

  // A logon by name and password, as a program does it with its session record.
  bool LogsOn(const std::string& name, const std::string& password) {
    auto engine = MakeMgr();
    TSessionRecord record;
    record.Name = name;
    record.Password = password;
    const bool ok = engine->OpenSession(record);
    // Stays as it was after a failed logon, so its value belongs to the last logon that succeeded.
    if (ok) secret_of_last_logon = engine->DatabaseSecret();
    return ok;
  }

  std::string secret_of_last_logon;
};

TEST_F(MgrUsers, TheFirstUserMadeWithoutALogonDefinesTheSecret) {
  auto mgr = MakeMgr();
  ASSERT_FALSE(mgr->LoggedOn);
  ASSERT_TRUE(mgr->AddUser(Rec("Alice"), "first password"));

  const std::string verifier = Users().ReadString("USERS", "Alice", "");
  const std::string opened = DecryptString(verifier, "first password", true);
  // With nobody logged on there is no secret to pass on: the verifier holds just the 40 hex digits
  // of the SHA-1 hash, and that hash then serves as the secret.
  EXPECT_EQ(opened, SHA1Hex("first password"));
  EXPECT_EQ(opened.size(), 40u);

  ASSERT_TRUE(LogsOn("Alice", "first password"));
  EXPECT_EQ(secret_of_last_logon, SHA1Hex("first password"));
  EXPECT_FALSE(LogsOn("Alice", "other password"));
}

TEST_F(MgrUsers, AUserAddedByALoggedOnUserSharesTheSecret) {
  auto mgr = LogOn("Admin", 0xFF);
  ASSERT_TRUE(mgr->AddUser(Rec("Bob"), "bob's password"));
  // The password's hash comes first and Admin's secret after it, which is how Bob's logon below
  // arrives at the same secret.
  EXPECT_EQ(DecryptString(Users().ReadString("USERS", "Bob", ""), "bob's password", true),
            SHA1Hex("bob's password") + testing::kTestSecret);
  ASSERT_TRUE(LogsOn("Bob", "bob's password"));
  EXPECT_EQ(secret_of_last_logon, testing::kTestSecret);
}

TEST_F(MgrUsers, AUserAddedWithoutAPasswordLogsOnWithoutTheDialog) {
  auto mgr = LogOn("Admin", 0xFF);
  ASSERT_TRUE(mgr->AddUser(Rec("Kiosk"), ""));
  ASSERT_TRUE(LogsOn("Kiosk", ""));
  EXPECT_TRUE(ui.prompts.empty());
  EXPECT_EQ(secret_of_last_logon, testing::kTestSecret);
}

TEST_F(MgrUsers, ReadAndWriteKeepTheLevelButNeverStoreTheAdministrators) {
  auto mgr = LogOn("Admin", 0xFF);

  // The test has written no settings for this name, so what comes back is the fixed level and the
  // defaults.
  TUserRec admin = mgr->ReadUser("Administrator");
  EXPECT_EQ(admin.Level, 255);
  EXPECT_TRUE(admin.Present);
  EXPECT_EQ(admin.Name, "Administrator");
  // Defaults: the users file's folder, no shared folder, the "Default" policy.
  EXPECT_EQ(admin.PersonalFolder, Folder());
  EXPECT_EQ(admin.SharedFolder, "");
  EXPECT_EQ(admin.PolicyName, "Default");
  EXPECT_EQ(admin.DefaultEmail, "");

  // The write succeeds but leaves the level out, and reading still gives 255; the policy beside it
  // is stored.
  admin.Level = 7;
  admin.PolicyName = "Strict";
  ASSERT_TRUE(mgr->WriteUser(admin));
  EXPECT_FALSE(Users().ValueExists("Administrator", "USERLEVEL"));
  EXPECT_EQ(Users().ReadString("Administrator", "POLICY", ""), "Strict");
  EXPECT_EQ(mgr->ReadUser("Administrator").Level, 255);

  ASSERT_TRUE(mgr->WriteUser(Rec("Bob", 0x35)));
  const TUserRec bob = mgr->ReadUser("Bob");
  EXPECT_EQ(bob.Level, 0x35);
  EXPECT_EQ(bob.PersonalFolder, "/keys/Bob/");
  EXPECT_EQ(bob.SharedFolder, "/keys/shared/");
  EXPECT_EQ(bob.PolicyName, "Strict");
  EXPECT_EQ(bob.DefaultEmail, "Bob@example.com");
  EXPECT_EQ(mgr->ReadUserLevel("Bob"), 0x35);                       // the engine's own reading agrees
  // 0x35 is 53, so the plain form would be the level in three digits followed by the name.
  EXPECT_NE(Users().ReadString("Bob", "USERLEVEL", ""), "053Bob");  // sealed, not plain

  const std::string before = UsersFileBytes();
  // 256 and -1 lie just outside the range 0 to 255 and are refused without a change to the file.
  EXPECT_FALSE(mgr->WriteUser(Rec("Bob", 256)));
  EXPECT_FALSE(mgr->WriteUser(Rec("Bob", -1)));
  EXPECT_EQ(UsersFileBytes(), before);
}

TEST_F(MgrUsers, SectionNamesOfTheFileAreNoUserNames) {
  auto mgr = LogOn("Admin", 0xFF);
  ASSERT_TRUE(mgr->AddUser(Rec("Bob"), "pw"));
  ASSERT_TRUE(mgr->WriteUser(Rec("Bob")));
  Users().WriteString("Policies", "Default", "Default*PolicyData");
  Users().WriteString("Default", "POLICY", "Default");
  const std::string before = UsersFileBytes();

  // Letter case and outer spaces do not hide a section name. A closing bracket or an equals sign
  // would upset the INI syntax of a header or a key.
  for (const char* name : {"USERS", "policies", " Users ", "default", "GroupFiles", "", "a]b", "a=b"}) {
    SCOPED_TRACE(std::string("name \"") + name + "\"");
    EXPECT_FALSE(mgr->AddUser(Rec(name), "pw"));
    EXPECT_FALSE(mgr->DeleteUser(name));
    EXPECT_FALSE(mgr->WriteUser(Rec(name)));
    EXPECT_EQ(UsersFileBytes(), before);
  }
  EXPECT_FALSE(mgr->LastError.empty());

  // " Default", as the user list names it, edits the defaults of every user.
  TUserRec defaults = mgr->ReadUser(" Default");
  EXPECT_EQ(defaults.PolicyName, "Default");
  defaults.PersonalFolder = "/keys/everyone/";
  defaults.PolicyName = "Strict";
  ASSERT_TRUE(mgr->WriteUser(defaults));
  EXPECT_EQ(Users().ReadString("Default", "PERSONALDB", ""), "/keys/everyone/");
  EXPECT_EQ(Users().ReadString("Default", "POLICY", ""), "Strict");
  EXPECT_EQ(Users().ReadSection("Policies"), std::vector<std::string>{"Default"});
  EXPECT_NE(Users().ReadString("USERS", "Bob", ""), "");
}

TEST_F(MgrUsers, DeleteUserRemovesTheSettingsAndTheVerifier) {
  auto mgr = LogOn("Admin", 0xFF);
  ASSERT_TRUE(mgr->AddUser(Rec("Bob"), "pw"));
  ASSERT_TRUE(mgr->WriteUser(Rec("Bob", 3)));
  ASSERT_TRUE(mgr->AddUser(Rec("Carol"), "pw"));

  // Lower case finds Bob as well, since names are matched without regard to case.
  ASSERT_TRUE(mgr->DeleteUser("bob"));
  EXPECT_FALSE(Users().SectionExists("Bob"));
  EXPECT_FALSE(Users().ValueExists("USERS", "Bob"));
  EXPECT_TRUE(Users().ValueExists("USERS", "Carol"));
  EXPECT_TRUE(Users().ValueExists("USERS", "Admin"));
  EXPECT_FALSE(LogsOn("Bob", "pw"));
  EXPECT_TRUE(LogsOn("Carol", "pw"));
}

TEST_F(MgrUsers, ChangeUserPasswordNeedsTheOldPasswordAndKeepsTheSecret) {
  auto mgr = LogOn("Admin", 0xFF);
  ASSERT_TRUE(mgr->AddUser(Rec("Bob"), "old pw"));
  const std::string before = UsersFileBytes();

  EXPECT_FALSE(mgr->ChangeUserPassword("Bob", "wrong pw", "new pw"));
  EXPECT_FALSE(mgr->ChangeUserPassword("Nobody", "old pw", "new pw"));
  EXPECT_FALSE(mgr->ChangeUserPassword("USERS", "old pw", "new pw"));
  EXPECT_EQ(UsersFileBytes(), before);

  // The new password seals the same secret anew, so keys stored under that secret still open.
  ASSERT_TRUE(mgr->ChangeUserPassword("Bob", "old pw", "new pw"));
  EXPECT_FALSE(LogsOn("Bob", "old pw"));
  ASSERT_TRUE(LogsOn("Bob", "new pw"));
  EXPECT_EQ(secret_of_last_logon, testing::kTestSecret);
}

}  // namespace
}  // namespace tesser
