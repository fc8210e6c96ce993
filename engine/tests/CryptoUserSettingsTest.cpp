/*
 * Checks what LoadUserSettings takes from the users file for the name in User: key folders,
 * policy, e-mail address, access level and options. Values come from the user's own section, with
 * the Default section or built-in values behind it, and old key file entries are converted to
 * folders on the way. Because user names serve as section names, names of shared sections are
 * refused before anything is written. Levels are sealed together with the user's name, and the
 * remaining tests use the loaded level and options for access and compression decisions.
 */
#include <gtest/gtest.h>

#include "engine/tests/EngineTestBed.h"

namespace tesser {
namespace {

using testing::FakeEngineUi;

class UserSettings : public testing::EngineTestBed {
 protected:
  void SetUp() override {
    EngineTestBed::SetUp();
    engine = MakeEngine(&ui);
  }
  // Logs the user on by name, as a logon would, without a password check.
  void LoadAs(const std::string& user) {
    engine->User = user;
    engine->LoadUserSettings();
  }
  // Needed by the tests that call ScrambleUserLevel, which draws random bytes.
  void SeedEngine() {
    const std::vector<std::uint8_t> seed(24, 0x42);
    engine->SetSeed(seed);
  }

  // Declared before the engine, which holds a pointer to it: members are destroyed in reverse
  // order, so the dialog outlives the engine.
  FakeEngineUi ui;
  std::unique_ptr<TTesserCrypto> engine;
};

TEST_F(UserSettings, FoldersComeFromTheUserOrTheDefaultSection) {
  IniFile users = Users();
  users.WriteString("Default", "PERSONALDB", "/data/default/");
  users.WriteString("Default", "SHAREDDB", "/data/shared/");
  users.WriteString("Default", "POLICY", "Strict");
  users.WriteString("Default", "DefaultEmail", "all@example.com");
  users.WriteString("Bob", "PERSONALDB", "/home/bob/keys\\");
  users.WriteString("Bob", "DefaultEmail", "");
  users.WriteString("Ann", "POLICY", "Loose");
  users.WriteString("Ann", "DefaultEmail", "ann@example.com");

  // The fallback works key by key, not by whole section: Bob's personal folder is his own while
  // his shared folder and policy come from Default. His trailing backslash becomes a slash before
  // the file names are added.
  LoadAs("Bob");
  EXPECT_EQ(engine->MyKeysFile, "/home/bob/keys/MYKEYS.DAT");
  EXPECT_EQ(engine->RecipientsFile, "/home/bob/keys/RECIPS.DAT");
  EXPECT_EQ(engine->TrustFile, "/home/bob/keys/TRUST.INI");
  EXPECT_EQ(engine->SharedRecipientsFile, "/data/shared/SHRRecip.DAT");
  EXPECT_EQ(engine->SharedKeysFile, "/data/shared/SHRKeys.DAT");
  EXPECT_EQ(engine->SharedTrustFile, "/data/shared/SHRTRUST.INI");
  EXPECT_EQ(engine->PolicyName, "Strict");
  EXPECT_EQ(engine->DefaultEmail, "");  // the user's empty address wins over the default one

  LoadAs("Ann");
  EXPECT_EQ(engine->MyKeysFile, "/data/default/MYKEYS.DAT");
  EXPECT_EQ(engine->PolicyName, "Loose");
  EXPECT_EQ(engine->DefaultEmail, "ann@example.com");
  EXPECT_FALSE(Users().ValueExists("Ann", "PERSONALDB"));  // nothing to convert, nothing written
}

TEST_F(UserSettings, LegacyKeyFilePathsBecomeFolders) {
  IniFile users = Users();
  const std::string old = Folder() + "old/";
  // The folder part of MYKEYS becomes PERSONALDB and that of SHAREDKEYS becomes SHAREDDB. The
  // other old entries are simply removed, whatever they contain.
  users.WriteString("Bob", "MYKEYS", old + "MYKEYS.DAT");
  for (const char* key : {"PEOPLE", "AUTH", "KNOWNKEYS", "SETTINGS"})
    users.WriteString("Bob", key, old + key);
  users.WriteString("Bob", "SHAREDKEYS", "\\\\server\\keys\\SHRKEYS.DAT");
  users.WriteString("Bob", "SHAREDPEOPLE", "x");
  users.WriteString("Bob", "SHAREDAUTH", "y");
  users.WriteString("Bob", "COMPTYPE", "1");

  LoadAs("Bob");
  EXPECT_EQ(Users().ReadString("Bob", "PERSONALDB", ""), old);
  EXPECT_EQ(Users().ReadString("Bob", "SHAREDDB", ""), "//server/keys/");
  // The old entries are gone, while the unrelated COMPTYPE survives the conversion.
  EXPECT_EQ(Users().ReadSection("Bob"), (std::vector<std::string>{"COMPTYPE", "PERSONALDB", "SHAREDDB"}));
  EXPECT_EQ(engine->MyKeysFile, old + "MYKEYS.DAT");
  EXPECT_EQ(engine->SharedKeysFile, "//server/keys/SHRKeys.DAT");

  // Without any path the users file's own folder serves.
  LoadAs("Cy");
  // The fallback folder is also written into the user's section, unlike Ann's case above, where
  // Default supplied one.
  EXPECT_EQ(Users().ReadString("Cy", "PERSONALDB", ""), Folder());
  EXPECT_EQ(engine->SharedTrustFile, Folder() + "SHRTRUST.INI");
}

TEST_F(UserSettings, NamesThatWouldWriteIntoAnotherSectionAreRefused) {
  LoadAs("Bob");  // a user section of its own: fine
  // The spellings vary in case and surrounding spaces, so the comparison has to ignore both.
  for (const char* bad : {"Default", "users", " Policies ", "GROUPFILES"}) {
    engine->User = bad;
    EXPECT_THROW(engine->LoadUserSettings(), EUserName) << bad;
    EXPECT_THROW(engine->SaveUserOptions(bad, {}), EUserName) << bad;
  }
  // Refusing must come before writing: a value left in Default would become the fallback for other
  // users.
  EXPECT_FALSE(Users().ValueExists("Default", "PERSONALDB"));
  EXPECT_FALSE(Users().ValueExists("Policies", "COMPTYPE"));
}

TEST(ValidUserName, RefusesSharedSectionsAndStructure) {
  for (const char* good :
       {"Bob", "Administrator", "TWService", "Anne-Marie O'Neil", "Défaut", "Defaults", "user 2"})
    EXPECT_TRUE(ValidUserName(good)) << good;
  // A name serves as a section name and as a key in USERS, so brackets, equals signs and line
  // breaks would upset the file's structure.
  for (const char* bad : {"", "  ", "USERS", "Users", "default", "Policies", "groupfiles", " Default", "a[b",
                          "a]b", "a=b", "a\nb", "a\rb"})
    EXPECT_FALSE(ValidUserName(bad)) << bad;
  // The length of 3 keeps the zero byte inside the name; a plain literal would end at it and pass
  // as "a".
  EXPECT_FALSE(ValidUserName(std::string("a\0b", 3)));
}

TEST_F(UserSettings, LevelsOnlyForAValueSealedForThatVeryUser) {
  SeedEngine();
  IniFile users = Users();
  users.WriteString("Administrator", "USERLEVEL", engine->ScrambleUserLevel("003Administrator"));
  // Section names ignore case, so this replaces the value written just before. The exact name
  // Administrator gets 255 regardless, while this spelling gets the sealed 7.
  users.WriteString("administrator", "USERLEVEL", engine->ScrambleUserLevel("007administrator"));
  // "200Bobby" begins with "200Bob", so comparing just the start would give Bob level 200. The
  // whole rest of the text has to equal the name, which also rules out Tail below.
  users.WriteString("Bob", "USERLEVEL", engine->ScrambleUserLevel("200Bobby"));  // copied from Bobby
  users.WriteString("Bobby", "USERLEVEL", engine->ScrambleUserLevel("200Bobby"));
  users.WriteString("One", "USERLEVEL", "1");
  users.WriteString("Junk", "USERLEVEL", "garbage");
  users.WriteString("Error", "USERLEVEL", "ERROR");
  users.WriteString("Big", "USERLEVEL", engine->ScrambleUserLevel("300Big"));
  users.WriteString("Word", "USERLEVEL", engine->ScrambleUserLevel("abcWord"));
  users.WriteString("Tail", "USERLEVEL", engine->ScrambleUserLevel("016Tail and more"));
  users.WriteString("Zero", "USERLEVEL", engine->ScrambleUserLevel("000Zero"));

  // Whatever cannot be accepted falls back to 1: a missing or unsealed value, another user's name,
  // no digits, or a number above 255. A properly sealed 0 is a real level and is kept.
  const std::pair<std::string, int> cases[] = {
      {"Administrator", 255},
      {"administrator", 7},
      {"Bobby", 200},
      {"Bob", 1},
      {"One", 1},
      {"Missing", 1},
      {"Junk", 1},
      {"Error", 1},
      {"Big", 1},
      {"Word", 1},
      {"Tail", 1},
      {"Zero", 0},
  };
  for (const auto& [user, level] : cases) {
    EXPECT_EQ(engine->ReadUserLevel(user), level) << user;
    LoadAs(user);
    EXPECT_EQ(engine->UserLevel, level) << user;
  }
}

TEST_F(UserSettings, ScrambledLevelsAreSealedLettersOfBoundedLength) {
  SeedEngine();
  const std::string letters = engine->ScrambleUserLevel("005Bob");
  // Three digits and "Bob" make 6 bytes, sealing adds 20, and two letters per byte give 52.
  EXPECT_EQ(letters.size(), 2u * (6 + 20));
  EXPECT_EQ(letters.find_first_not_of("ABCDEFGHIJKLMNOP"), std::string::npos);
  EXPECT_EQ(engine->UnscrambleUserLevel(letters), "005Bob");
  EXPECT_NE(engine->ScrambleUserLevel("005Bob"), letters);  // fresh random bytes each time

  // A name of more than 104 characters cannot carry a level: the letters are cut to 255.
  const std::string long_name(105, 'n');
  // 3 + 105 + 20 = 128 bytes need 256 letters, one more than the limit, so the last byte is
  // incomplete and the level falls back to 1. With 104 characters it is 2 * 127 = 254 letters,
  // which fit.
  const std::string cut = engine->ScrambleUserLevel("009" + long_name);
  EXPECT_EQ(cut.size(), 255u);
  Users().WriteString(long_name, "USERLEVEL", cut);
  EXPECT_EQ(engine->ReadUserLevel(long_name), 1);
  const std::string fits(104, 'f');
  Users().WriteString(fits, "USERLEVEL", engine->ScrambleUserLevel("009" + fits));
  EXPECT_EQ(engine->ReadUserLevel(fits), 9);
}

TEST_F(UserSettings, OptionsRoundTripAndDriveShowProgress) {
  EXPECT_EQ(engine->LoadUserOptions("Bob"), TUserOptions());
  // The last value hides the progress display: it is stored as HIDEPROG 1 and turns ShowProgress
  // off at the next load.
  const TUserOptions options{2, 5000, 1, 7000, true};
  engine->SaveUserOptions("Bob", options);
  EXPECT_EQ(engine->LoadUserOptions("bob"), options);
  EXPECT_EQ(Users().ReadString("Bob", "HIDEPROG", ""), "1");

  LoadAs("Bob");
  EXPECT_EQ(engine->Options, options);
  EXPECT_FALSE(engine->ShowProgress);
  engine->SaveUserOptions("Bob", {});
  LoadAs("Bob");
  EXPECT_TRUE(engine->ShowProgress);
}

TEST_F(UserSettings, CompressionByType) {
  struct Case {
    int comp_type;
    std::int64_t size;
    bool enabled;
  };
  // Type 0 compresses even an empty message and type 1 compresses none. Type 2 needs more than
  // CompSize bytes, so 1000 is refused and 1001 accepted. Unknown types such as 3 and -1 count as
  // off.
  const Case cases[] = {
      {0, 0, true},       {0, 100, true},     {0, 1 << 30, true},  {1, 0, false},
      {1, 100000, false}, {2, 0, false},      {2, 1000, false},    {2, 1001, true},
      {2, 1 << 30, true}, {3, 100000, false}, {-1, 100000, false},
  };
  for (const Case& c : cases) {
    engine->Options.CompType = c.comp_type;
    engine->Options.CompSize = 1000;
    EXPECT_EQ(engine->CompressionEnabled(c.size), c.enabled) << c.comp_type << " " << c.size;
  }
}

TEST_F(UserSettings, CheckAccessNamesTheRefusedTask) {
  engine->User = "Bob";
  engine->UserLevel = 1;
  // An empty task name refuses silently; a named task also brings up the message.
  EXPECT_FALSE(engine->CheckAccess("", 4));
  EXPECT_TRUE(ui.messages.empty());
  // The level is matched bit by bit: 1 and 1 | 4 share a bit, so access is given, whereas 1 & 4 is
  // 0 and the task below is refused.
  EXPECT_TRUE(engine->CheckAccess("Get My Private Keys", 1 | 4));
  EXPECT_TRUE(ui.messages.empty());

  EXPECT_FALSE(engine->CheckAccess("Create New Private key", 4));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].Text, "The user Bob is not allowed to perform task Create New Private key");
  EXPECT_EQ(ui.messages[0].Title, "Restricted Security Access");
  EXPECT_EQ(ui.messages[0].Buttons, TMsgButtons::OK);
}

}  // namespace
}  // namespace tesser
