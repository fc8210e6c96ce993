/*
 * Follows a session from engine creation through password check and logon to close, using settings
 * files, a fake dialog with scripted answers and a shared memory block. The USERS section holds a
 * verifier per user; CheckPassword opens it and recovers the database secret, which ChangePassword
 * carries over into the new verifier. OpenSession fills the caller's record with the user's name
 * and password form, and CloseSession clears both record and engine. EnsureLoggedOn wants a seed
 * as well as a logon. With SHARE on, a logon also goes into the block, where a second process can
 * find it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <vector>

#include "engine/tests/EngineTestBed.h"
#include "platform/testing/ChildProcess.h"
#include "platform/testing/ExpectError.h"

namespace tesser {
namespace {

using testing::FakeEngineUi;
using testing::kTestSecret;
using testing::MakeVerifier;

class CryptoSession : public testing::EngineTestBed {
 protected:
  // The engines that change passwords need random bytes.
  static void Seed(TTesserCrypto& engine) {
    const std::vector<std::uint8_t> seed(40, 0x21);
    engine.SetSeed(seed);
  }
};

TEST_F(CryptoSession, CreationReadsTheInstallationAndLogsNobodyOn) {
  Settings().WriteString("WorkStation", "DefaultUser", "Bob");
  Settings().WriteBool("WorkStation", "SHARE", true);
  Users().WriteString("GroupFiles", "EscrowKeyFile", "escrow.key");
  // The engine reads its settings while it is being created, so everything above has to be written
  // first.
  auto engine = MakeEngine();
  EXPECT_FALSE(engine->LoggedOn);
  // User is already filled from DefaultUser although nobody is logged on; LoggedOn is what tells
  // the two states apart.
  EXPECT_EQ(engine->User, "Bob");
  EXPECT_EQ(engine->ErrorCode, 0);
  EXPECT_TRUE(engine->Share);
  EXPECT_EQ(engine->SettingsFile, Folder() + "WS.INI");
  EXPECT_EQ(engine->UsersFile, Folder() + "Users.INI");
  EXPECT_EQ(engine->MessageFolder, Folder());
  EXPECT_EQ(engine->PowerTableFolder, Folder() + "PowerTables/");
  EXPECT_EQ(engine->EscrowKeyFile, "escrow.key");
  EXPECT_EQ(engine->EscrowDirFile, "");
  EXPECT_TRUE(engine->SeedPending());
  EXPECT_FALSE(engine->ShowProgress);
  EXPECT_EQ(engine->Progress.Title, "TesserMail Cryptography");
  EXPECT_EQ(engine->AuthenticationState, 0);
  EXPECT_FALSE(BlockExists());  // opened at its first use only

  Registry registry;
  EXPECT_TRUE(registry.KeyExists("\\Software\\TesserMail\\Current Version"));
}

TEST_F(CryptoSession, CreationDefaultsAndNamedFiles) {
  {
    // Made while the file has no WorkStation entries for these values, so it shows the fallbacks.
    auto engine = MakeEngine();
    EXPECT_EQ(engine->User, "Administrator");
    EXPECT_FALSE(engine->Share);
  }
  Settings().WriteString("WorkStation", "UsersFile", "shared\\People.ini");
  Settings().WriteString("WorkStation", "MSGFOLDER", Folder() + "Messages\\");
  auto engine = MakeEngine();
  // Backslashes become slashes, and a relative path stays relative: no folder is put in front.
  EXPECT_EQ(engine->UsersFile, "shared/People.ini");
  EXPECT_EQ(engine->MessageFolder, Folder() + "Messages/");
}

TEST_F(CryptoSession, SetGroupFilesWritesTheEscrowFiles) {
  auto writer = MakeEngine();
  writer->SetGroupFiles("keys.esc", "dir.esc");
  EXPECT_EQ(writer->EscrowKeyFile, "keys.esc");
  // Read back under another spelling of the section, since section names ignore case.
  EXPECT_EQ(Users().ReadString("GROUPFILES", "EscrowKeyFile", ""), "keys.esc");
  EXPECT_EQ(Users().ReadString("GroupFiles", "EscrowDirFile", ""), "dir.esc");
  // A new engine finds the value, so it went into the file and not just into the writer's field.
  EXPECT_EQ(MakeEngine()->EscrowDirFile, "dir.esc");
}

TEST(StripBackslashes, DropsOneTrailingThenOneLeading) {
  // One backslash goes from each end, so doubled ones leave one behind. Two backslashes on their
  // own shrink to one, not to nothing: once the trailing one is gone, the single one left over
  // stays.
  const std::pair<std::string, std::string> cases[] = {
      {"\\Software\\TesserMail\\Current Version\\", "Software\\TesserMail\\Current Version"},
      {"\\\\a\\\\", "\\a\\"},
      {"\\", ""},
      {"\\\\", "\\"},
      {"\\a", "a"},
      {"a\\", "a"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(StripBackslashes(in), out) << in;
}

TEST(BusyWait, WaitsNHundredThousandthsOfADay) {
  std::vector<std::chrono::milliseconds> asked;
  // Recording the spans instead of sleeping keeps the test fast. A day has 86,400,000 ms, so one
  // unit is 864 ms and five are 4320 ms. A count of zero still calls the wait function, with a
  // span of zero.
  const TWaitFunction wait = [&](std::chrono::milliseconds span) { asked.push_back(span); };
  BusyWait(5, wait);
  BusyWait(0, wait);
  EXPECT_EQ(asked, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(4320),
                                                           std::chrono::milliseconds(0)}));
}

TEST_F(CryptoSession, CheckPasswordTakesTypedPasswordOrItsFormAndRecoversTheSecret) {
  const std::string bare = "no secret yet";
  Users().WriteString("USERS", "Bob", MakeVerifier("bobpw"));
  // This verifier holds just the password's 40-character SHA-1 form and no separate secret.
  Users().WriteString("USERS", "Old",
                      EncryptString(SHA1Hex(bare), bare, true, std::vector<std::uint8_t>(20, 7)));
  // Sealing adds 20 bytes and writes two letters per byte: 2 * (40 + 20) = 120 for the form alone.
  // The 200 letters of Bob's verifier leave 80 bytes of text, the form followed by the secret.
  EXPECT_EQ(Users().ReadString("USERS", "Bob", "").size(), 200u);
  EXPECT_EQ(Users().ReadString("USERS", "Old", "").size(), 120u);

  auto engine = MakeEngine();
  struct Case {
    std::string name, password, secret;
  };
  const Case cases[] = {
      {"Bob", "bobpw", kTestSecret},
      {"Bob", SHA1Hex("bobpw"), kTestSecret},
      {"bob", "bobpw", kTestSecret},  // user names ignore case
      {"Old", bare, SHA1Hex(bare)},   // a verifier without a secret: the form is the secret
  };
  for (const Case& c : cases) {
    // A copy, because a successful check replaces the password with its SHA-1 form in place. The
    // second case passes that form in and gets the same form back.
    std::string password = c.password;
    ASSERT_TRUE(engine->CheckPassword(c.name, password)) << c.name << " " << c.password;
    EXPECT_TRUE(engine->LoggedOn);
    // The name is kept as it was typed: after the third case User is "bob", although the entry is
    // "Bob".
    EXPECT_EQ(engine->User, c.name);
    EXPECT_EQ(password, SHA1Hex(c.name == "Old" ? bare : "bobpw"));
    EXPECT_EQ(engine->PasswordForm(), password);
    EXPECT_EQ(engine->DatabaseSecret(), c.secret);
  }

  // The loop above left the engine logged on, so the first failure here also shows that a failed
  // check ends the logon. The pairs cover wrong case, no password, an unknown name, an empty name,
  // and the database secret offered as a password.
  for (const auto& [name, password] : std::vector<std::pair<std::string, std::string>>{
           {"Bob", "BOBPW"}, {"Bob", ""}, {"Nobody", "bobpw"}, {"", "bobpw"}, {"Bob", kTestSecret}}) {
    std::string typed = password;
    EXPECT_FALSE(engine->CheckPassword(name, typed)) << name << " " << password;
    EXPECT_FALSE(engine->LoggedOn);
    EXPECT_EQ(typed, password);  // untouched on failure
  }
}

// A verifier that opens to the typed text and a zero byte used to pass for that text: the first
// attempt compared the opened text, stopped at its zero, with the password as given.
TEST_F(CryptoSession, AShortTextOpeningTheVerifierIsNoMatch) {
  // The explicit length 2 keeps the zero byte in the text; the literal alone would end before it.
  Users().WriteString("USERS", "Eve",
                      EncryptString(std::string("x\0", 2), "x", false, std::vector<std::uint8_t>(20, 3)));
  Users().WriteString("USERS", "Broken", "ERROR");
  auto engine = MakeEngine();
  std::string password = "x";
  EXPECT_FALSE(engine->CheckPassword("Eve", password));
  // Typing the very word that is stored must not match it either.
  for (std::string typed : {"", "x", "ERROR", kEmptyPassword})
    EXPECT_FALSE(engine->CheckPassword("Broken", typed));
  EXPECT_FALSE(engine->LoggedOn);
}

TEST_F(CryptoSession, ChangePasswordKeepsTheSecretForBothVerifierKinds) {
  auto engine = MakeEngine();
  Seed(*engine);
  const std::string full = MakeVerifier("old");
  // Without a secret of its own, this verifier makes the form of "old" the database secret. That
  // value has to survive the change, or the secret would follow the password.
  const std::string bare = EncryptString(SHA1Hex("old"), "old", true, std::vector<std::uint8_t>(20, 9));
  for (const auto& [verifier, secret] :
       std::vector<std::pair<std::string, std::string>>{{full, kTestSecret}, {bare, SHA1Hex("old")}}) {
    const std::string changed = engine->ChangePassword(verifier, "old", "new");
    // The result has the full length even when it comes from the 120-letter kind, because the old
    // form is now stored as a separate secret.
    ASSERT_EQ(changed.size(), 200u);
    // ChangePassword returns the new verifier and leaves storing it to the caller.
    Users().WriteString("USERS", "Carol", changed);
    std::string password = "new";
    ASSERT_TRUE(engine->CheckPassword("Carol", password));
    EXPECT_EQ(engine->DatabaseSecret(), secret);
    std::string old_password = "old";
    EXPECT_FALSE(engine->CheckPassword("Carol", old_password));
  }
}

TEST_F(CryptoSession, ChangePasswordWithAWrongOldPasswordGivesNothing) {
  AddUser("Carol", "old");
  auto engine = MakeEngine();
  // With a seed in place, the empty results below come from the wrong password and not from
  // missing random bytes.
  Seed(*engine);
  const std::string text_before = *ReadSettingsFile(Users().FileName());
  const std::string verifier = Users().ReadString("USERS", "Carol", "");
  // Letter case and a trailing space count, and neither an empty password nor kEmptyPassword is
  // accepted for a user who has a real one.
  for (const char* wrong : {"", "Old", "old ", kEmptyPassword})
    EXPECT_EQ(engine->ChangePassword(verifier, wrong, "new"), "") << wrong;
  EXPECT_EQ(engine->ChangePassword("ERROR", "old", "new"), "");
  // The whole file is compared as text, so any write at all would show.
  EXPECT_EQ(*ReadSettingsFile(Users().FileName()), text_before);
}

TEST_F(CryptoSession, TheDialogShowsItsOwnMessages) {
  FakeEngineUi ui;
  {
    auto engine = MakeEngine(&ui);
    // With an empty USERS section there is nobody to choose, so the message appears without a
    // prompt.
    EXPECT_FALSE(engine->ShowLogonDialog());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].Text, "No Users Set up, please run the Control Panel");
    EXPECT_EQ(ui.messages[0].Title, "Fatal Error");
    EXPECT_TRUE(ui.prompts.empty());
  }

  ui.messages.clear();
  AddUser("Administrator", "adminpw");
  AddUser("Zed", "");
  // The first answer fails and brings up the message, the second succeeds in the same
  // ShowLogonDialog call.
  ui.Answer("Administrator", "wrong").Answer("Zed", "");
  auto engine = MakeEngine(&ui);
  EXPECT_TRUE(engine->ShowLogonDialog());
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].Text, "The password you entered was incorrect");
  EXPECT_EQ(ui.messages[0].Title, "Password Error");
  EXPECT_EQ(ui.messages[0].Buttons, TMsgButtons::OK);
  ASSERT_EQ(ui.prompts.size(), 2u);
  EXPECT_EQ(ui.prompts[1].Users[ui.prompts[1].Selected], "Administrator");  // the last choice stays
  EXPECT_EQ(engine->User, "Zed");                                           // an empty password
  EXPECT_EQ(ui.hidden, 2);
  EXPECT_TRUE(engine->ShowLogonDialog());  // logged on: no dialog
  EXPECT_EQ(ui.prompts.size(), 2u);
}

TEST_F(CryptoSession, EnsureLoggedOnNeedsALogonAndASeed) {
  AddUser("Administrator", "adminpw");
  FakeEngineUi ui;
  auto engine = MakeEngine(&ui);
  // A missing seed gives code 6 even when the dialog was cancelled too; once the seed is there,
  // the cancelled logon shows up as 11 below.
  EXPECT_FALSE(engine->EnsureLoggedOn());  // cancelled, and no seed either
  EXPECT_EQ(engine->ErrorCode, 6);

  Seed(*engine);
  // Reset by hand, so that the code checked next is known to come from the next call.
  engine->ErrorCode = 0;
  EXPECT_FALSE(engine->EnsureLoggedOn());
  EXPECT_EQ(engine->ErrorCode, 11);

  auto unseeded = MakeEngine(&ui.Answer("Administrator", "adminpw"));
  EXPECT_FALSE(unseeded->EnsureLoggedOn());
  EXPECT_EQ(unseeded->ErrorCode, 6);
  // The refusal for lack of a seed does not undo the logon that came before it.
  EXPECT_TRUE(unseeded->LoggedOn);
  EXPECT_EQ(unseeded->UserLevel, 255);  // the settings were loaded

  engine->ErrorCode = 0;
  ui.Answer("Administrator", "adminpw");
  EXPECT_TRUE(engine->EnsureLoggedOn());
  EXPECT_EQ(engine->ErrorCode, 0);
}

TEST_F(CryptoSession, AUserWithoutPasswordLogsOnQuietlyUnlessTheRecordRaisesThePanel) {
  Settings().WriteString("WorkStation", "DefaultUser", "Kiosk");
  AddUser("Kiosk", "");
  FakeEngineUi ui;
  auto engine = MakeEngine(&ui);
  TSessionRecord record;
  // The record is empty, so the engine tries the default user with no password and needs no
  // dialog.
  ASSERT_TRUE(engine->OpenSession(record));
  EXPECT_EQ(record.Name, "Kiosk");
  // An empty password is represented by kEmptyPassword, and the record receives the form of that,
  // not an empty string.
  EXPECT_EQ(record.Password, SHA1Hex(kEmptyPassword));
  EXPECT_TRUE(ui.prompts.empty());

  engine->CloseSession(record);
  // Set after CloseSession, which clears the record. This value brings up the dialog although the
  // quiet logon would have worked.
  record.Password = kRaisePanel;
  EXPECT_FALSE(engine->OpenSession(record));  // the fake cancels
  EXPECT_EQ(ui.prompts.size(), 1u);
}

TEST_F(CryptoSession, AdministratorUpdatesTheDefaultUserAndAnAutomaticAccountDoesNot) {
  Settings().WriteString("WorkStation", "DefaultUser", "Nobody");
  AddUser("Administrator", "adminpw");
  AddUser("TWService", "svc");
  {
    // ScrambleUserLevel needs random bytes, so a seeded engine seals the levels and is gone before
    // the logons begin.
    auto scrambler = MakeEngine();
    Seed(*scrambler);
    // The sealed text is a three-digit level followed by the user's name, here level 0 for
    // TWService.
    Users().WriteString("TWService", "USERLEVEL", scrambler->ScrambleUserLevel("000TWService"));
    Users().WriteString("Administrator", "USERLEVEL", scrambler->ScrambleUserLevel("001Administrator"));
  }
  FakeEngineUi ui;
  ui.Answer("TWService", "svc");
  auto engine = MakeEngine(&ui);
  TSessionRecord record;
  ASSERT_TRUE(engine->OpenSession(record));
  EXPECT_EQ(engine->UserLevel, 0);
  // "Nobody" has no verifier, so the dialog's answer decided the logon, yet the default user was
  // not replaced.
  EXPECT_EQ(Settings().ReadString("WorkStation", "DefaultUser", ""), "Nobody");

  engine->CloseSession(record);
  ui.Answer("Administrator", "adminpw");
  ASSERT_TRUE(engine->OpenSession(record));
  EXPECT_EQ(engine->UserLevel, 255);  // whatever USERLEVEL says
  EXPECT_EQ(Settings().ReadString("WorkStation", "DefaultUser", ""), "Administrator");
}

TEST_F(CryptoSession, CloseSessionForgetsTheUserAndFiresItsEvent) {
  AddUser("Bob", "bobpw");
  auto engine = MakeEngine();
  Seed(*engine);
  int closed = 0;
  engine->OnCloseSession = [&](TTesserCrypto&) { ++closed; };
  TSessionRecord record("Bob", "bobpw");
  ASSERT_TRUE(engine->OpenSession(record));
  // The logon applied the seed. Closing makes it pending again, so the next use has to seed anew.
  EXPECT_FALSE(engine->SeedPending());
  EXPECT_EQ(engine->UserLevel, 1);

  engine->CloseSession(record);
  EXPECT_EQ(record, TSessionRecord());
  EXPECT_FALSE(engine->LoggedOn);
  EXPECT_EQ(engine->User, "");
  EXPECT_EQ(engine->UserLevel, 0);
  EXPECT_EQ(engine->PolicyName, "");
  EXPECT_EQ(engine->DatabaseSecret(), "");
  EXPECT_EQ(engine->PasswordForm(), "");
  EXPECT_TRUE(engine->SeedPending());
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(BlockExists());  // not sharing
}

TEST_F(CryptoSession, AnOpenSessionAnswersAtOnceWithTheLoggedOnUser) {
  AddUser("Bob", "bobpw");
  auto engine = MakeEngine();
  TSessionRecord first("Bob", "bobpw");
  ASSERT_TRUE(engine->OpenSession(first));
  // These credentials are neither checked nor used: "Someone" has no verifier, yet the call
  // succeeds. Callers must read the record afterwards to learn who is logged on.
  TSessionRecord other("Someone", "else");
  ASSERT_TRUE(engine->OpenSession(other));
  EXPECT_EQ(other.Name, "Bob");
  EXPECT_EQ(other.Password, SHA1Hex("bobpw"));
}

// Two programs of one user: the second finds the first one's logon in the shared block, and nothing
// once the first has logged off.
class SharedLogon : public CryptoSession {
 protected:
  void SetUp() override {
    CryptoSession::SetUp();
    // SHARE has to be on before an engine exists, because it is read at creation.
    Settings().WriteBool("WorkStation", "SHARE", true);
    AddUser("Administrator", "adminpw");
    AddUser("Bob", "bobpw");
  }

  // Runs a second program: 0 when it logged on as Bob without a dialog, 1 when it showed the dialog
  // and failed, 2 for anything else.
  static int SecondProgram() {
    // No answers are scripted, so a dialog counts as cancelled and still leaves its prompt to be
    // counted.
    FakeEngineUi ui;
    TEngineServices services;
    services.Ui = &ui;
    TTesserCrypto engine(std::move(services));
    TSessionRecord record;
    const bool ok = engine.OpenSession(record);
    // Comparing the secret as well shows that the second engine went through a full logon and did
    // not merely pick up a name.
    if (ok && ui.prompts.empty() && record.Name == "Bob" && engine.DatabaseSecret() == kTestSecret) return 0;
    if (!ok && ui.prompts.size() == 1) return 1;
    return 2;
  }
};

TEST_F(SharedLogon, ASecondProgramLogsOnFromTheBlockUntilTheFirstLogsOff) {
  FakeEngineUi ui;
  // Bob is not the default user and has a password, so a second program can become Bob without a
  // dialog only through the block.
  ui.Answer("Bob", "bobpw");
  auto engine = MakeEngine(&ui);
  TSessionRecord record;
  ASSERT_TRUE(engine->OpenSession(record));

  testing::ChildProcess second([] { return SecondProgram(); });
  EXPECT_EQ(second.Wait(), 0);

  engine->CloseSession(record);
  // Logging off leaves the block in place but empties its record, so the third program falls back
  // to the dialog.
  EXPECT_EQ(ReadBlock(), TSessionRecord());
  testing::ChildProcess third([] { return SecondProgram(); });
  EXPECT_EQ(third.Wait(), 1);
}

TEST_F(SharedLogon, ABlockOthersCouldReadIsRefusedWithTheErrorNumber) {
  const std::string name = SharedBlock::ObjectName(TTesserCrypto::SharedBlockName);
  // O_EXCL makes creation fail if an object of that name is left over, so the mode set below
  // belongs to a new object.
  const int fd = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  // Set separately because the umask can remove permission bits from the mode given to shm_open.
  ASSERT_EQ(::fchmod(fd, 0644), 0);
  ::close(fd);
  auto engine = MakeEngine();
  TSessionRecord record;
  // The mode would let the owner open the object, so EACCES reports the engine's own refusal.
  testing::ExpectError<ESharedSession>([&] { engine->OpenSession(record); },
                                       "Unable to create file mapping, Error: " + std::to_string(EACCES));
  EXPECT_FALSE(engine->LoggedOn);
}

TEST_F(SharedLogon, TheBlockOutlivesTheEngineThatWroteItWhileAnotherHoldsIt) {
  FakeEngineUi ui;
  ui.Answer("Bob", "bobpw");
  auto holder = MakeEngine();
  TSessionRecord empty;
  holder->ReadSharedSession(empty);  // opens and holds the block
  {
    auto engine = MakeEngine(&ui);
    TSessionRecord record;
    // This engine is destroyed without CloseSession, so its record stays in the block.
    ASSERT_TRUE(engine->OpenSession(record));
  }
  TSessionRecord record;
  // The holder has no dialog and was given an empty record, so the name can come only from the
  // block.
  ASSERT_TRUE(holder->OpenSession(record));
  EXPECT_EQ(record.Name, "Bob");
}

}  // namespace
}  // namespace tesser
