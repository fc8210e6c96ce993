/*
 * Imports keys and people from INI files of the older layout and compares the result with the key
 * tables. OldSeal makes the old sealed letter halves, WriteOldKey and WriteOldPerson put them into
 * mykeys.ini and people.ini, and the tests then call the import on the logged-on engine. Imported
 * blocks are opened again under the engine's database secret, which shows that they were sealed
 * anew on the way in. The damage tests rewrite intact entries between attempts, because the same
 * files serve several imports in one test.
 */
#include <gtest/gtest.h>

#include "engine/StringCipher.h"
#include "engine/TextForms.h"
#include "engine/tests/MgrTestBed.h"
#include "platform/testing/ExpectError.h"

namespace tesser {
namespace {

using testing::AsBytes;
using testing::OtherStrongKey;
using testing::StrongKey;

// Holds one letter text taken apart: Low has the first letter of each pair and High the second, so
// "ABCD" becomes "AC" and "BD". The two must stay of equal length to be joined again.
struct SplitLetters {
  std::string Low;
  std::string High;
};

// A block as the previous version kept it: sealed under the SHA1Hex of the password, in the split
// letter form.
SplitLetters OldSeal(std::span<const std::uint8_t> bytes, std::string_view password) {
  static const std::vector<std::uint8_t> r(20, 0x3C);
  const std::string letters = EncryptString(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), password, true, r);
  SplitLetters split;
  // The bound i + 1 keeps the second index inside the text; a single letter left at the end would
  // be dropped.
  for (std::size_t i = 0; i + 1 < letters.size(); i += 2) {
    split.Low += letters[i];
    split.High += letters[i + 1];
  }
  return split;
}

class MgrOldFiles : public testing::MgrTestBed {
 protected:
  void SetUp() override {
    MgrTestBed::SetUp();
    mgr = LogOn("Bob", 0xFF);
    keys_file = Folder() + "mykeys.ini";
    people_file = Folder() + "people.ini";
  }

  // Writes just the four letter halves. Expiry, name and address are left to the test, so a key
  // without them can show the defaults.
  void WriteOldKey(const std::string& section, std::span<const std::uint8_t> public_key,
                   std::span<const std::uint8_t> private_key, const std::string& password) {
    IniFile old(keys_file);
    const SplitLetters pub = OldSeal(public_key, password), priv = OldSeal(private_key, password);
    old.WriteString(section, "PublicKey1", pub.Low);
    old.WriteString(section, "PublicKey2", pub.High);
    old.WriteString(section, "EncryptedPrivateKey1", priv.Low);
    old.WriteString(section, "EncryptedPrivateKey2", priv.High);
  }

  void WriteOldPerson(const std::string& entry, const std::string& address, const testing::FixtureQORKey& key,
                      const std::string& expires, const std::string& password = "old pw") {
    IniFile old(people_file);
    const SplitLetters pub = OldSeal(key.public_stream, password);
    old.WriteString("PeopleName", entry, address);
    old.WriteString(address, "KeyRef", key.id);
    old.WriteString(address, "PublicKey1", pub.Low);
    old.WriteString(address, "PublicKey2", pub.High);
    // The length counts the letters of one half, which equals the number of sealed bytes, since a
    // byte takes two letters.
    old.WriteString(address, "PublicKeyLen", std::to_string(pub.Low.size()));
    old.WriteString(address, "Expires", expires);
    old.WriteString(address, "Version", "3.0");
  }

  // ASSERT cannot be used in a function that returns a value, so a missing key is reported and the
  // test goes on with the record as it stands.
  TKeyRecord Recipient(const std::string& key_id) {
    TKeyRecord record;
    EXPECT_TRUE(mgr->GetRecipientKey(key_id, false, record)) << key_id;
    return record;
  }

  std::unique_ptr<TTesserMGR> mgr;
  std::string keys_file;
  std::string people_file;
};

TEST_F(MgrOldFiles, DecryptOldPrivateKeyTakesTheHighLettersFirst) {
  // The explicit length keeps the zero bytes; without it the string would end before its first
  // byte.
  const std::string block("\x00\x01\xFE key bytes with zeros \x00 inside", 32);
  const SplitLetters sealed = OldSeal(AsBytes(block), "old pw");
  SplitLetters expected;
  BytesToLetterPairs(AsBytes(block), expected.Low, expected.High);

  std::string low, high;
  mgr->DecryptOldPrivateKey(low, high, true, "old pw", sealed.High, sealed.Low);
  EXPECT_EQ(low, expected.Low);
  EXPECT_EQ(high, expected.High);
  // With the flag false the password is taken as already hashed, so its SHA1Hex opens the same
  // block as the plain password does with true.
  mgr->DecryptOldPrivateKey(low, high, false, SHA1Hex("old pw"), sealed.High, sealed.Low);
  EXPECT_EQ(low, expected.Low);
  // Swapped halves raise no error; they just open to other letters, so the order of the arguments
  // is the caller's duty.
  mgr->DecryptOldPrivateKey(low, high, true, "old pw", sealed.Low, sealed.High);
  EXPECT_NE(low, expected.Low);

  // Fewer than 20 bytes open to nothing; letters of unequal length are refused.
  mgr->DecryptOldPrivateKey(low, high, true, "old pw", sealed.High.substr(0, 19), sealed.Low.substr(0, 19));
  EXPECT_EQ(low, "");
  EXPECT_EQ(high, "");
  EXPECT_THROW(mgr->DecryptOldPrivateKey(low, high, true, "old pw", sealed.High, sealed.Low.substr(1)),
               ETextForm);
}

TEST_F(MgrOldFiles, AnImportedKeyPairDecryptsWhatItsPublicKeyEncrypted) {
  const auto& pair = StrongKey();
  WriteOldKey(pair.id, pair.public_stream, pair.private_stream, "old pw");
  IniFile old(keys_file);
  old.WriteString(pair.id, "Expires", "31/12/2030");
  // The owner name is the part before the slash, and the value ties the entry to the key's
  // section.
  old.WriteString("KeysName", "Robert Smith/QOR-" + pair.id, pair.id);
  // This address belongs to another key ID and must not end up among the addresses of the imported
  // key.
  old.WriteString("EmailKeys", "robert@old.example", "OTHER001");
  old.WriteString("EmailKeys", "bob@old.example", pair.id);
  // A key without any entry of its own takes the user's name and no address.
  WriteOldKey("OTHER002", pair.public_stream, pair.private_stream, "old pw");

  mgr->ImportOldKeys(keys_file, "old pw");

  TKeyRecord key;
  ASSERT_TRUE(mgr->GetOwnKey(pair.id, false, key));
  EXPECT_EQ(key.OwnerName, "Robert Smith");
  EXPECT_EQ(key.KeyType, "QOR");
  EXPECT_EQ(key.GroupName, "Personal");
  EXPECT_EQ(key.Version, "3.0");
  EXPECT_EQ(key.Addresses, "bob@old.example");
  EXPECT_EQ(key.Policy, "Default");
  EXPECT_EQ(key.Expires, EncodeDate(2030, 12, 31));
  TKeyRecord other;
  ASSERT_TRUE(mgr->GetOwnKey("OTHER002", false, other));
  EXPECT_EQ(other.OwnerName, "Bob");
  EXPECT_EQ(other.Addresses, "");
  EXPECT_EQ(other.Expires, EncodeDate(2099, 1, 1));
  EXPECT_EQ(mgr->OwnKey.KeyId, "OTHER002");  // the working record holds the last key, of class 1
  EXPECT_EQ(mgr->OwnKey.KeyClass, 1);
  EXPECT_EQ(mgr->GetMyPrivateKeys(),
            (TTesserMGR::TStringList{"Bob/OTHER002:Personal", "Robert Smith/" + pair.id + ":Personal"}));

  // Both blocks arrived: encrypt to the public one, decrypt with the private one.
  TKeysDB db;
  OpenDB(db, mgr->DatabaseSecret());
  MemoryStream public_key, private_key;
  ASSERT_TRUE(db.DecryptBlock1(key, public_key));
  ASSERT_TRUE(db.DecryptBlock2(key, private_key));
  TQORCrypto crypto;
  crypto.RandomGen = &mgr->RandomGen;
  crypto.PublicKey().LoadFromStream(public_key);
  crypto.PrivateKey().LoadFromStream(private_key);
  MemoryStream plain("a message for the old key"), cipher, opened;
  const std::uint32_t crc = crypto.Encrypt(cipher, plain, false, "");
  // Encrypting leaves the position at the end of the cipher text, so it must go back to the start
  // before decrypting.
  cipher.SetPosition(0);
  EXPECT_EQ(crypto.Decrypt(opened, cipher), crc);
  EXPECT_EQ(opened.ToString(), "a message for the old key");
}

TEST_F(MgrOldFiles, DamagedLettersEndTheImportWithAnError) {
  const auto& pair = StrongKey();
  // The good key is written first, so an import that stops at the bad one has already stored it.
  WriteOldKey("GOOD0001", pair.public_stream, pair.private_stream, "old pw");
  WriteOldKey("BAD00001", pair.public_stream, pair.private_stream, "old pw");
  IniFile old(keys_file);

  const struct {
    const char* name;
    std::function<void(IniFile&)> damage;
  } damages[] = {
      {"unequal letters",
       [](IniFile& f) { f.WriteString("BAD00001", "PublicKey1", "ABCDEFGHIJKLMNOPABCDEFGHIJ"); }},
      {"short letters",
       [](IniFile& f) {
         // Both halves are cut to ten letters, so their lengths agree and the error comes from
         // having fewer than 20 bytes.
         f.WriteString("BAD00001", "EncryptedPrivateKey1", "ABCDEFGHIJ");
         f.WriteString("BAD00001", "EncryptedPrivateKey2", "PONMLKJIHG");
       }},
      {"missing block",
       [](IniFile& f) {
         f.DeleteKey("BAD00001", "PublicKey1");
         f.DeleteKey("BAD00001", "PublicKey2");
       }},
      {"letters outside A to P",
       [](IniFile& f) {
         const std::string low = f.ReadString("BAD00001", "PublicKey1", "");
         f.WriteString("BAD00001", "PublicKey1", std::string(low.size(), 'z'));
       }},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    WriteOldKey("BAD00001", pair.public_stream, pair.private_stream, "old pw");
    damage.damage(old);
    EXPECT_THROW(mgr->ImportOldKeys(keys_file, "old pw"), Exception);
  }
  WriteOldKey("BAD00001", pair.public_stream, pair.private_stream, "old pw");
  // A wrong password is noticed at the first key in the file, hence GOOD0001 in the message.
  testing::ExpectError<EOldKeyData>([&] { mgr->ImportOldKeys(keys_file, "wrong pw"); },
                                    "The key GOOD0001 does not open with this password");

  TKeyRecord record;
  EXPECT_TRUE(mgr->GetOwnKey("GOOD0001", false, record));  // imported before the damage
  EXPECT_FALSE(mgr->GetOwnKey("BAD00001", false, record));
}

TEST_F(MgrOldFiles, PeopleAreAskedAboutOnlyWhenTheyHaveAKey) {
  const auto& ann = StrongKey();
  const auto& cy = OtherStrongKey();
  // Dates are day first, so this is 1 February 2031. The name stored is the text before the
  // bracketed address.
  WriteOldPerson("Ann Smith (ann@x.example)", "ann@x.example", ann, "1/2/2031");
  // The address NONE has no section and so no key; the entry is passed over without a question.
  IniFile(people_file).WriteString("PeopleName", "Gone", "NONE");

  mgr->ImportOldPeople(people_file, "old pw");
  EXPECT_TRUE(ui.messages.empty());
  const TKeyRecord first = Recipient(ann.id);
  EXPECT_EQ(first.OwnerName, "Ann Smith");
  EXPECT_EQ(first.Addresses, "ann@x.example");
  EXPECT_EQ(first.Expires, EncodeDate(2031, 2, 1));
  EXPECT_EQ(first.KeyType, "QOR");
  EXPECT_EQ(testing::MgrTestBed::StoredBlock1(mgr->RecipientsFile, ann.id, mgr->DatabaseSecret()),
            std::string(ann.public_stream.begin(), ann.public_stream.end()));
  // A bare "3.0" is read as the key's class, as in every key import.
  EXPECT_EQ(mgr->GetRecipientKeys(), (TTesserMGR::TStringList{"Ann Smith/" + ann.id + ":Organisation"}));

  // Ann has a key now: No keeps it as it is, Yes takes the file's. Cy is new and not asked about.
  WriteOldPerson("Ann Smith (ann@x.example)", "ann@x.example", ann, "5/6/2032");
  WriteOldPerson("Cy", "cy@x.example", cy, "1/1/2030");
  ui.yes_no_answers = {false};
  mgr->ImportOldPeople(people_file, "old pw");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].Text, "Do you wish to update Ann Smith");
  EXPECT_EQ(ui.messages[0].Buttons, TMsgButtons::YesNo);
  EXPECT_EQ(Recipient(ann.id).Expires, EncodeDate(2031, 2, 1));
  EXPECT_EQ(Recipient(cy.id).Expires, EncodeDate(2030, 1, 1));

  ui.messages.clear();
  // Both people have keys by now, so two questions come, in file order: Yes for Ann, No for Cy.
  ui.yes_no_answers = {true, false};
  mgr->ImportOldPeople(people_file, "old pw");
  EXPECT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(Recipient(ann.id).Expires, EncodeDate(2032, 6, 5));
}

TEST_F(MgrOldFiles, DamagedPeopleEndTheImportWithAnError) {
  WriteOldPerson("Ann (ann@x.example)", "ann@x.example", StrongKey(), "1/2/2031");
  IniFile old(people_file);
  // Six letters no longer match the length of PublicKey1, which raises ETextForm rather than the
  // EOldKeyData of a wrong password.
  old.WriteString("ann@x.example", "PublicKey2", "ABCDEF");
  EXPECT_THROW(mgr->ImportOldPeople(people_file, "old pw"), ETextForm);
  WriteOldPerson("Ann (ann@x.example)", "ann@x.example", StrongKey(), "1/2/2031");
  EXPECT_THROW(mgr->ImportOldPeople(people_file, "wrong pw"), EOldKeyData);
  TKeyRecord record;
  EXPECT_FALSE(mgr->GetRecipientKey(StrongKey().id, false, record));
}

}  // namespace
}  // namespace tesser
