/*
 * Checks how policies are kept in the users file and how the engine picks the one in force. An
 * entry in the section "Policies" maps a policy name to a second section that holds the values,
 * and saving and loading both go through that entry. LoadUserSettings applies the policy named for
 * the user. PolicyForAddress applies the one named by the own key of a sender address and returns
 * the trust file that belongs to it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/KeyDB.h"
#include "engine/tests/EngineTestBed.h"

namespace tesser {
namespace {

class Policies : public testing::EngineTestBed {
 protected:
  void SetUp() override {
    EngineTestBed::SetUp();
    engine = MakeEngine();
  }

  // The numbers all differ, so two fields swapped in saving or loading would make the comparison
  // fail.
  static TPolicy Sample() {
    TPolicy p;
    p.NewRecipAction = 2;
    p.NewRecipMessage = "New recipient";
    p.IncomeMessage = 3;
    p.EncRules = 4;
    p.SendRules = 5;
    p.WhichKey = 6;
    p.WhenKey = 7;
    p.DefinedKey = "0badc0de";
    p.ReceiveFailRejectTo = "rr@example.com";
    p.DecryptFailRejectTo = "dr@example.com";
    p.DecryptFailReject = 8;
    p.ReceiveFailReject = 9;
    p.SendRejectTo = "sr@example.com";
    p.SendReject = 10;
    p.OutReceipts = 11;
    p.InReceipts = 12;
    p.AddWarning = true;
    p.WarningPlain = "Not encrypted";
    p.WarningHTML = "<b>Not encrypted</b>";
    return p;
  }

  std::unique_ptr<TTesserCrypto> engine;
};

TEST_F(Policies, SaveMakesTheSectionOnceAndLoadReadsItBack) {
  const TPolicy sales = Sample();
  // True means that a new entry was made. The second save below returns false because the entry
  // exists, but it still writes the changed values.
  EXPECT_TRUE(engine->SavePolicy(sales, "Sales"));
  EXPECT_EQ(Users().ReadString("Policies", "Sales", ""), "Sales*PolicyData");
  EXPECT_EQ(Users().ReadString("Sales*PolicyData", "WarningHTML", ""), "<b>Not encrypted</b>");
  EXPECT_EQ(Users().ReadString("Sales*PolicyData", "AddWarning", ""), "1");

  TPolicy changed = sales;
  changed.SendRules = 42;
  EXPECT_FALSE(engine->SavePolicy(changed, "Sales"));
  EXPECT_EQ(Users().ReadSection("Policies"), std::vector<std::string>{"Sales"});

  TPolicy loaded;
  // Saved as "Sales" and loaded as "sales", so the case of the name does not count.
  ASSERT_TRUE(engine->LoadPolicy(loaded, "sales"));
  EXPECT_EQ(loaded, changed);
}

TEST_F(Policies, LoadTakesDefaultForNoNameAndLeavesTheRecordAloneWithoutAnEntry) {
  // The name of the section is free; the entry alone leads to it. An empty policy name stands for
  // "Default".
  Users().WriteString("Policies", "Default", "DefaultSection");
  Users().WriteString("DefaultSection", "SendRules", "3");
  // Quotes around a value are dropped on reading.
  Users().WriteString("DefaultSection", "WarningPlain", "\"quoted\"");
  TPolicy policy = Sample();
  ASSERT_TRUE(engine->LoadPolicy(policy, ""));
  TPolicy expected;  // every missing key takes its default
  expected.SendRules = 3;
  expected.WarningPlain = "quoted";
  EXPECT_EQ(policy, expected);

  // An entry of NONE counts like a missing one: loading answers false and the caller's record
  // keeps its values.
  Users().WriteString("Policies", "Off", "NONE");
  for (const char* name : {"Nowhere", "Off"}) {
    TPolicy untouched = Sample();
    EXPECT_FALSE(engine->LoadPolicy(untouched, name)) << name;
    EXPECT_EQ(untouched, Sample());
  }
}

// The policy name serves as a key in one section and as part of another section's name, so it has
// to be valid for both. The check must come before the first write, or a refused name would leave
// half a policy behind.
TEST_F(Policies, ANameTheUsersFileCannotHoldAsKeyAndSectionWritesNothing) {
  engine->SavePolicy(Sample(), "Sales");
  const auto text = [&] {
    // Read in binary, so that the comparison also covers line ends.
    std::ifstream in(folder / "Users.INI", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = text();
  // "a]b" is a fine key but no section name; "a=b" the other way round.
  for (const char* name : {"a]b", "a=b", "", " ", "[x", ";x"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(engine->SavePolicy(Sample(), name), EIniFileException);
    EXPECT_EQ(text(), before);
  }
}

TEST_F(Policies, LogonLoadsTheUsersPolicy) {
  engine->SavePolicy(Sample(), "Sales");
  Users().WriteString("Bob", "POLICY", "Sales");
  // The user has to be set first, as the settings are read from the section of that name.
  engine->User = "Bob";
  engine->LoadUserSettings();
  EXPECT_EQ(engine->PolicyName, "Sales");
  EXPECT_EQ(engine->Policy, Sample());
}

// The own key of a sender address chooses the policy and the trust file: personal before shared.
class PolicyForAddress : public Policies {
 protected:
  void SetUp() override {
    Policies::SetUp();
    Users().WriteString("Bob", "PERSONALDB", Folder() + "personal/");
    Users().WriteString("Bob", "SHAREDDB", Folder() + "shared/");
    std::filesystem::create_directories(folder.Path() / "personal");
    std::filesystem::create_directories(folder.Path() / "shared");
    TPolicy personal = Sample();
    personal.SendRules = 1;
    engine->SavePolicy(personal, "PersonalPolicy");
    TPolicy shared = Sample();
    shared.SendRules = 2;
    engine->SavePolicy(shared, "SharedPolicy");
    // Comes last because loading the settings applies the folders and sets the table paths that
    // the tests use.
    engine->User = "Bob";
    engine->LoadUserSettings();
  }

  // Writes straight to the given table, so a test can choose between personal and shared by the
  // file name. The record has no key blocks; address, type and policy are what the look-up is
  // tested on.
  void AddOwnKey(const std::string& key_file, const std::string& key_id, const std::string& addresses,
                 const std::string& policy, const std::string& type = "QOR") {
    TKeyRecord record;
    InitKeyRecord(record);
    record.KeyId = key_id;
    record.KeyType = type;
    record.OwnerName = "Bob";
    record.Addresses = addresses;
    record.Policy = policy;
    record.Expires = Now() + 365;
    TKeysDB db;
    ASSERT_TRUE(db.Open(key_file, "", testing::kTestSecret,
                        [](std::span<std::uint8_t> out) { std::fill(out.begin(), out.end(), 0x33); }));
    ASSERT_TRUE(db.WriteKey(record));
  }
};

TEST_F(PolicyForAddress, PrefersThePersonalOwnKey) {
  AddOwnKey(engine->MyKeysFile, "aaaa0001", "bob@example.com", "PersonalPolicy");
  AddOwnKey(engine->SharedKeysFile, "bbbb0002", "bob@example.com,team@example.com", "SharedPolicy");

  // Bob's address is in both tables and the personal one wins, with its trust file and SendRules
  // 1. The team address is in the shared table alone, so the search goes on there.
  EXPECT_EQ(engine->PolicyForAddress("bob@example.com"), Folder() + "personal/TRUST.INI");
  EXPECT_EQ(engine->Policy.SendRules, 1);

  EXPECT_EQ(engine->PolicyForAddress("team@example.com"), Folder() + "shared/SHRTRUST.INI");
  EXPECT_EQ(engine->Policy.SendRules, 2);
}

TEST_F(PolicyForAddress, FallsBackToTheDomainAndLeavesThePolicyWithoutAKey) {
  AddOwnKey(engine->SharedKeysFile, "cccc0003", "*@example.org", "SharedPolicy");
  AddOwnKey(engine->MyKeysFile, "dddd0004", "sign@example.net", "PersonalPolicy", "DSA");

  EXPECT_EQ(engine->PolicyForAddress("anyone@example.org"), Folder() + "shared/SHRTRUST.INI");
  EXPECT_EQ(engine->Policy.SendRules, 2);

  // Starts from a default policy, so that a look-up without a result would show if it changed
  // anything.
  engine->Policy = TPolicy();
  EXPECT_EQ(engine->PolicyForAddress("sign@example.net"), "");  // a signing key is not a QOR key
  EXPECT_EQ(engine->PolicyForAddress("stranger@example.com"), "");
  EXPECT_EQ(engine->Policy, TPolicy());
}

}  // namespace
}  // namespace tesser
