/*
 * Checks the making of own key pairs, from the call with its kind, class and policy to the records
 * in the key tables. CreateKeyPair leaves the new record in the engine's OwnKey, and the tests use
 * its KeyId to read the stored copies back. They then open the encrypted blocks and use the two
 * halves against each other. Other tests cover refused arguments, leftovers from an earlier key
 * and the part that random bytes play in the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/DSAHelpers.h"
#include "engine/tests/MailEngineBed.h"
#include "platform/SHA1.h"

namespace tesser {
namespace {

using testing::Bytes;

const std::vector<std::string> kAddresses{"alice@example.com", "a.smith@example.org"};

// An empty text passes, since it holds no wrong character, so callers check the length on their
// own.
bool IsHex(const std::string& text, bool upper) {
  return text.find_first_not_of(upper ? "0123456789ABCDEF" : "0123456789abcdef") == std::string::npos;
}

class KeyPairs : public testing::MailEngineBed {
 protected:
  void SetUp() override {
    MailEngineBed::SetUp();
    engine = Engine();
  }

  // The date is day, month, year: 17/05/2031 is stored as EncodeDate(2031, 5, 17). The display
  // name and the owner name differ so that a test can tell which of them ends up in which record.
  bool Create(int kind, bool shared = false, int key_class = 1) {
    return engine->CreateKeyPair(shared, kind, "17/05/2031", "Default", kAddresses, key_class,
                                 "Alice Display", "Alice Owner");
  }

  // Opens a block of a record already read. The database is opened with empty file names because
  // just its secret is needed here; the record brings the encrypted bytes. Block 1 is the public
  // half and block 2 the private half.
  Bytes Block(const TKeyRecord& record, int n) {
    TKeysDB db;
    db.Open("", "", engine->DatabaseSecret(), {});
    MemoryStream stream;
    EXPECT_TRUE(n == 1 ? db.DecryptBlock1(record, stream) : db.DecryptBlock2(record, stream));
    return stream.Bytes();
  }

  std::unique_ptr<TTesserCrypto> engine;
};

// One engine makes the three kinds in turn, so each round also runs with the previous round's key
// still in the working record.
TEST_F(KeyPairs, EachKindMakesAWorkingPairAndStoresBothBlocks) {
  const struct {
    int kind;
    const char* version;
    const char* type;
  } kinds[] = {
      {0, "QOR Strong 3.1-1", "QOR"}, {1, "QOR Extreme 3.1-1", "QOR"}, {2, "DSA Signing Key 3.1-1", "DSA"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.version);
    ASSERT_TRUE(Create(k.kind)) << engine->LastError;
    const std::string key_id = engine->OwnKey.KeyId;
    EXPECT_EQ(key_id.size(), 8u);
    // The case of the hex digits depends on the kind: upper case for DSA, lower case for the two
    // QOR kinds.
    EXPECT_TRUE(IsHex(key_id, k.kind == 2)) << key_id;

    TKeyRecord stored;
    // Reads from the table file itself and not from OwnKey, so the values are those that were
    // written.
    ASSERT_TRUE(ReadKeyRecord(engine->MyKeysFile, key_id, stored));
    EXPECT_EQ(stored.Version, k.version);
    EXPECT_EQ(stored.KeyType, k.type);
    EXPECT_EQ(engine->OwnKey.KeyClass, 1);  // the tables keep the class in the version
    EXPECT_EQ(stored.GroupName, "Personal");
    EXPECT_EQ(stored.OwnerName, "Alice Owner");
    // The own record is named by the owner, as in "Alice Owner/<id>:Personal". The recipient copy
    // further down is named by the display owner and has the key type before the ID.
    EXPECT_EQ(stored.DisplayName, "Alice Owner/" + key_id + ":Personal");
    EXPECT_EQ(stored.Expires, EncodeDate(2031, 5, 17));
    EXPECT_EQ(engine->OwnKey.Addresses, "alice@example.com,a.smith@example.org");
    EXPECT_EQ(stored.Policy, "Default");
    for (const std::string& address : kAddresses)
      EXPECT_EQ(FindKeyIdByURL(engine->MyKeysFile, address, k.type), key_id);

    const Bytes public_block = Block(stored, 1);
    const Bytes private_block = Block(stored, 2);

    // The public half is a recipient key too, named by the display owner.
    const std::string display_name =
        std::string("Alice Display/") + (k.kind == 2 ? "DSA-" : "QOR-") + key_id + ":Personal";
    // Compares just the end of the report, so lines from the earlier rounds may stand before it.
    EXPECT_TRUE(engine->KeyReport.ends_with(
        (k.kind == 2 ? "Detected New DSA Signing Key " : "Detected New QOR TesserMail Key ") + display_name +
        "\r\n"))
        << engine->KeyReport;
    EXPECT_EQ(engine->NewKeyTitle, display_name + " (alice@example.com,a.smith@example.org)");
    TKeyRecord recipient;
    ASSERT_TRUE(ReadKeyRecord(engine->RecipientsFile, key_id, recipient));
    EXPECT_EQ(Block(recipient, 1), public_block);
    // The recipient copy must carry no private half.
    EXPECT_EQ(recipient.Block2Len, 0);
    EXPECT_EQ(recipient.KeyType, k.type);
    EXPECT_EQ(FindKeyIdByURL(engine->RecipientsFile, "alice@example.com", k.type), key_id);
    // For DSA both blocks hold text. A signature made with the private text has to verify with the
    // public text, which proves that the two belong together.
    if (k.kind == 2) {
      TDSAHandle signer, checker;
      ASSERT_TRUE(DSAPrivateKeyFromText(signer, std::string(private_block.begin(), private_block.end())));
      ASSERT_TRUE(DSAPublicKeyFromText(checker, std::string(public_block.begin(), public_block.end())));
      const TSHA1Digest digest = ComputeSHA1("certified data");
      EXPECT_TRUE(VerifyDigest(checker.get(), digest, SignDigest(signer.get(), digest)));
    } else {
      // The public block encrypts what the private block opens.
      const testing::TestKeyPair pair{private_block, public_block, key_id};
      TQORCrypto sender;
      MemoryStream public_stream(public_block);
      sender.PublicKey().LoadFromStream(public_stream);
      EXPECT_EQ(sender.PublicKey().GetID(), key_id);
      EXPECT_EQ(sender.PublicKey().BlockSize, 2048);
      EXPECT_EQ(sender.PublicKey().Granularity, gBit);
      // The sender borrows the engine's generator, so the engine must outlive this encryption.
      sender.RandomGen = &engine->RandomGen;
      const Bytes plain = testing::PatternBytes(3000, 5);
      MemoryStream source(plain), cipher;
      sender.Encrypt(cipher, source, false, "");
      TQORCrypto receiver;
      MemoryStream private_stream(private_block);
      receiver.PrivateKey().LoadFromStream(private_stream);
      MemoryStream opened;
      // Back to the start, since encrypting has just written the stream and decrypting must read
      // it from its first byte.
      cipher.SetPosition(0);
      receiver.Decrypt(opened, cipher);
      EXPECT_EQ(opened.Bytes(), plain);
    }
  }
  // The list for 15 takes in both key types: two QOR keys and one DSA key make three.
  EXPECT_EQ(ListKeyIdsByType(15, engine->MyKeysFile).size(), 3u);
}

// The class is the index into the group names and also the last part of the version. Class 3, for
// example, gives the group "Organisation" and the version "DSA Signing Key 3.1-3". Class 0 is
// accepted and named "UNKNOWN".
TEST_F(KeyPairs, SharedKeysGoToTheSharedTableAndTheClassNamesTheGroup) {
  const char* groups[] = {"UNKNOWN", "Personal", "Group", "Organisation", "Secure Channel"};
  for (int key_class = 0; key_class <= 4; ++key_class) {
    ASSERT_TRUE(Create(2, true, key_class)) << engine->LastError;
    TKeyRecord stored;
    ASSERT_TRUE(ReadKeyRecord(engine->SharedKeysFile, engine->OwnKey.KeyId, stored)) << key_class;
    EXPECT_EQ(stored.GroupName, groups[key_class]);
    EXPECT_EQ(stored.Version, "DSA Signing Key 3.1-" + std::to_string(key_class));
    EXPECT_EQ(engine->OwnKey.Source, 1);
  }
  // No shared key may leave a trace in the personal table.
  EXPECT_TRUE(ListKeyIdsByType(15, engine->MyKeysFile).empty());
}

// NewRecipAction decides where the public half goes as a recipient key: 0 personal table, 1 shared
// table, 2 both, 3 neither. The own key is stored in each case.
TEST_F(KeyPairs, ThePolicyPlacesThePublicCopy) {
  const struct {
    int action;
    bool personal;
    bool shared;
  } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {3, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    TPolicy policy;
    policy.NewRecipAction = c.action;
    engine->SavePolicy(policy, "Default");
    // A saved policy reaches the engine's working settings by this reload, so it has to come
    // between saving and creating.
    engine->LoadUserSettings();
    ASSERT_TRUE(Create(0)) << engine->LastError;
    TKeyRecord copy;
    EXPECT_EQ(ReadKeyRecord(engine->RecipientsFile, engine->OwnKey.KeyId, copy), c.personal);
    EXPECT_EQ(ReadKeyRecord(engine->SharedRecipientsFile, engine->OwnKey.KeyId, copy), c.shared);
    EXPECT_TRUE(ReadKeyRecord(engine->MyKeysFile, engine->OwnKey.KeyId, copy));
  }
}

// Kinds run from 0 to 2 and classes from 0 to 4, so the values tried lie just outside and further
// off. LastError is emptied before each call, so that a message from the round before cannot pass
// for a new one.
TEST_F(KeyPairs, OtherKindsAndClassesMakeNothingAndSayFalse) {
  for (const int kind : {3, 4, -1}) {
    engine->LastError.clear();
    EXPECT_FALSE(Create(kind)) << kind;
    EXPECT_NE(engine->LastError, "");
  }
  for (const int key_class : {5, -1, 255}) {
    engine->LastError.clear();
    EXPECT_FALSE(Create(2, false, key_class)) << key_class;
    EXPECT_EQ(engine->LastError, "Unknown key class " + std::to_string(key_class));
  }
  // A file that was never made counts as empty. The existence test stands first, so a missing file
  // is not listed.
  for (const std::string* file :
       {&engine->MyKeysFile, &engine->SharedKeysFile, &engine->RecipientsFile, &engine->SharedRecipientsFile})
    EXPECT_TRUE(!std::filesystem::exists(*file) || ListKeyIdsByType(15, *file).empty()) << *file;
}

TEST_F(KeyPairs, ANewKeyTakesNothingFromTheKeyBeforeIt) {
  // A certified own key, read into the working record by an export just before.
  TKeyRecord certified = KeyRecord(*engine, testing::StrongPair(0), "alice@example.com");
  // Gives a value to the fields that a fresh key must have empty or false, so a leftover would
  // show.
  certified.Signature = "3045022100ABCDEF";
  certified.SignatureId = "0A1B2C3D";
  certified.SigningName = "Certifier";
  certified.SignatureType = "DSA Signing Key 3.1";
  certified.SigningAddress = "ca@example.com";
  certified.Verified = true;
  certified.MultiRecip = certified.Deliver = certified.ShowSubject = true;
  certified.RequestAddress = "requests@example.com";
  ASSERT_TRUE(engine->StoreOwnKey(certified));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine->ExportPublicKey(lines, certified.KeyId));
  // Confirms that the export really left the certified record in OwnKey. Without this the checks
  // below could pass with nothing to carry over.
  ASSERT_TRUE(engine->OwnKey.Verified);

  ASSERT_TRUE(Create(0)) << engine->LastError;
  TKeyRecord stored;
  ASSERT_TRUE(ReadKeyRecord(engine->MyKeysFile, engine->OwnKey.KeyId, stored));
  EXPECT_EQ(stored.Signature, "");
  EXPECT_EQ(stored.SignatureId, "");
  EXPECT_EQ(stored.SigningName, "");
  EXPECT_EQ(stored.SignatureType, "");
  EXPECT_EQ(stored.SigningAddress, "");
  EXPECT_FALSE(stored.Verified);
  EXPECT_FALSE(stored.MultiRecip || stored.Deliver || stored.ShowSubject);
  EXPECT_EQ(stored.RequestAddress, "");
}

// Password and settings are in order here and SetSeed alone is left out, so the refusal comes from
// the unseeded generator.
TEST_F(KeyPairs, AnEngineNeverSeededMakesNoKey) {
  TTesserCrypto unseeded;
  std::string typed = kPassword;
  ASSERT_TRUE(unseeded.CheckPassword(kUser, typed));
  unseeded.LoadUserSettings();
  EXPECT_FALSE(unseeded.CreateKeyPair(false, 0, "17/05/2031", "Default", kAddresses, 1, "A", "A"));
  EXPECT_NE(unseeded.LastError, "");
  EXPECT_TRUE(!std::filesystem::exists(unseeded.MyKeysFile) ||
              ListKeyIdsByType(15, unseeded.MyKeysFile).empty());
}

// Key material comes from the generator, which every seed restarts from fresh system bytes.
TEST_F(KeyPairs, TheSameSeedGivesOtherKeysUnlessTheSystemBytesRepeat) {
  // Builds a separate engine around the given byte source and returns the ID of the key it makes.
  // Seed, date and names are the same in each run, so the source is all that can change the
  // result.
  const auto make = [&](TSystemRandomSource source) {
    TEngineServices services;
    services.SystemRandom = std::move(source);
    TTesserCrypto maker(std::move(services));
    std::string typed = kPassword;
    EXPECT_TRUE(maker.CheckPassword(kUser, typed));
    maker.LoadUserSettings();
    maker.SetSeed(testing::PatternBytes(40, 77));
    EXPECT_TRUE(maker.CreateKeyPair(false, 0, "17/05/2031", "Default", {"x@example.com"}, 1, "X", "X"))
        << maker.LastError;
    return maker.OwnKey.KeyId;
  };
  // Fills each request with the same byte, which makes the whole run repeatable.
  const auto fixed = [](std::span<std::uint8_t> out) { std::fill(out.begin(), out.end(), 0x42); };
  const std::string first = make(fixed);
  EXPECT_EQ(make(fixed), first);
  // An empty source leaves the engine with the system's own random bytes, so the same seed now
  // leads to another key.
  EXPECT_NE(make({}), first);
}

}  // namespace
}  // namespace tesser
