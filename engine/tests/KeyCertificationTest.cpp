/*
 * Runs key certification between two logged-on engines: one signs a key record, exports it as text
 * lines, and the other imports the lines and judges the signature. The results are read from three
 * places: the return value, the import report, and the record stored by the receiver. The signing
 * key has to reach the receiver before the key it certified, or the certifier counts as unknown.
 * Later tests alter signatures or IDs on the way and check how the key is then marked or kept out.
 * The last two tests check the signed data itself, one of them with the openssl command.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "crypto/tests/DSAPem.h"
#include "engine/KeyBlock.h"
#include "engine/KeyCertification.h"
#include "engine/KeyTags.h"
#include "engine/tests/KeyEngineBed.h"
#include "platform/SHA1.h"

namespace tesser {
namespace {

using testing::DSAKey;
using testing::OtherDSAKey;
using testing::OtherStrongKey;
using testing::StrongKey;

// DSA key IDs are handed in by the tests, while QOR keys use the ID that their public key reports.
constexpr char kAliceDSA[] = "1A2B3C4D";
constexpr char kCarolDSA[] = "5E6F7A8B";

// Drops the opening and closing lines of an exported block and leaves the field lines that
// DSAKeyImportFromBlock takes. The block must have at least two lines, as the iterators would
// cross otherwise.
std::vector<std::string> Body(const std::vector<std::string>& block) {
  return {block.begin() + 1, block.end() - 1};
}

// Alice certifies keys with her DSA key; Bob receives them.
class KeyCertification : public testing::KeyEngineBed {
 protected:
  // Bob logs on with a different secret from Alice's. Her QOR key starts without a signature, so a
  // test that needs a certified key calls CertifyAliceQOR first.
  void SetUp() override {
    KeyEngineBed::SetUp();
    alice = LogOn("Alice");
    bob = LogOn("Bob", testing::kOtherSecret);
    alice_dsa = StoreOwnDSAKey(*alice, DSAKey(), kAliceDSA, "Alice", "alice@example.com");
    alice_qor = StoreOwnQORKey(*alice, StrongKey(), "Alice", "alice@example.com,al@example.org");
  }

  // Alice's DSA key signed by itself: a root key.
  void MakeAliceRoot() {
    // CertifyKey fills in the record held by the test. Export looks the key up by ID in the store,
    // so the signed record has to be stored before it is exported.
    ASSERT_TRUE(alice->CertifyKey(alice_dsa, alice_dsa));
    ASSERT_TRUE(alice->StoreOwnKey(alice_dsa));
  }
  void CertifyAliceQOR() {
    ASSERT_TRUE(alice->CertifyKey(alice_qor, alice_dsa));
    ASSERT_TRUE(alice->StoreOwnKey(alice_qor));
  }

  // Uses EXPECT because the ASSERT macros of GoogleTest can be used only in functions that return
  // void.
  std::vector<std::string> Export(TTesserCrypto& engine, const std::string& key_id) {
    std::vector<std::string> block;
    EXPECT_TRUE(engine.ExportPublicKey(block, key_id)) << key_id;
    return block;
  }

  // A DSA key is imported in two steps, its body lines being parsed into fields first. QOR blocks
  // go to ImportKeyBlock whole, with their framing lines.
  void BobImportsDSA(TTesserCrypto& from, const std::string& key_id) {
    const auto fields = DSAKeyImportFromBlock(Body(Export(from, key_id)));
    ASSERT_TRUE(fields);
    ASSERT_TRUE(bob->ImportDSAKey(*fields));
  }

  // Names are written as owner/ID. With nothing before the slash, the key is found by its ID
  // alone.
  TKeyRecord BobsRecipient(const std::string& key_id) {
    TKeyRecord record;
    EXPECT_TRUE(bob->ReadRecipientKey("/" + key_id, record)) << key_id;
    return record;
  }

  // Held by pointer so that a test can replace an engine with one for another user, as the
  // invalid-certification cases do with bob.
  std::unique_ptr<TTesserCrypto> alice;
  std::unique_ptr<TTesserCrypto> bob;
  TKeyRecord alice_dsa;
  TKeyRecord alice_qor;
};

TEST_F(KeyCertification, ASignatureCoversOwnerKeyTextKeyIdAndAddresses) {
  CertifyAliceQOR();
  EXPECT_EQ(alice_qor.SignatureId, kAliceDSA);
  EXPECT_EQ(alice_qor.SigningName, "Alice");
  EXPECT_EQ(alice_qor.SigningAddress, "alice@example.com");
  EXPECT_EQ(alice_qor.SignatureType, "DSA Signing Key 3.1-2");
  EXPECT_FALSE(alice_qor.Signature.empty());
  EXPECT_LE(alice_qor.Signature.size(), TKeyRecordWidth::Signature);
  EXPECT_TRUE(alice->VerifyKeySignature(alice_qor, alice_dsa));

  // A copy resealed around the other key's public stream. It still carries the signature made over
  // the first key's text, so it must fail.
  TKeyRecord other_material = alice_qor;
  Seal(*alice, other_material, {}, Text(OtherStrongKey().public_stream));
  const struct {
    const char* what;
    std::function<void(TKeyRecord&)> change;
  } changes[] = {
      {"owner", [](TKeyRecord& r) { r.OwnerName = "Mallory"; }},
      {"key text", [&](TKeyRecord& r) { r = other_material; }},
      {"key ID", [](TKeyRecord& r) { r.KeyId = "00000000"; }},
      {"addresses", [](TKeyRecord& r) { r.Addresses += ",mallory@example.com"; }},
      {"signature", [](TKeyRecord& r) { r.Signature = "3000"; }},
  };
  // Each change is made to a fresh copy of the certified record, so a failure points to one field
  // and earlier changes cannot mask it.
  for (const auto& c : changes) {
    TKeyRecord changed = alice_qor;
    c.change(changed);
    EXPECT_FALSE(alice->VerifyKeySignature(changed, alice_dsa)) << c.what;
  }
  // Case does not count: the certified data is upper-cased.
  TKeyRecord shouting = alice_qor;
  shouting.OwnerName = "ALICE";
  EXPECT_TRUE(alice->VerifyKeySignature(shouting, alice_dsa));
}

TEST_F(KeyCertification, NothingToSignWithLeavesTheKey) {
  TKeyRecord no_private = alice_dsa;
  // Block 2 holds the private part and block 1 the public part. Signing needs the first and
  // checking needs the second, so a zero length makes each operation fail in turn. A failed
  // CertifyKey must leave no partial signature fields behind.
  no_private.Block2Len = 0;
  TKeyRecord key = alice_qor;
  EXPECT_FALSE(alice->CertifyKey(key, no_private));
  EXPECT_EQ(key.Signature, "");
  EXPECT_EQ(key.SignatureId, "");

  CertifyAliceQOR();
  TKeyRecord no_public = alice_dsa;
  no_public.Block1Len = 0;
  EXPECT_FALSE(alice->VerifyKeySignature(alice_qor, no_public));
}

TEST_F(KeyCertification, ACertifiedBlockFromARootKeyArrivesVerified) {
  MakeAliceRoot();
  CertifyAliceQOR();
  // The root key goes first, so that Bob has a verified certifier when the QOR block arrives. The
  // report is not cleared in between, which is why the expected text holds lines from both
  // imports.
  BobImportsDSA(*alice, kAliceDSA);
  ASSERT_TRUE(bob->ImportKeyBlock(Export(*alice, StrongKey().id), true));
  EXPECT_EQ(bob->KeyReport, std::string("Detected New Digital Signature key Alice/") + kAliceDSA +
                                "\r\nThe signature key is a root key signed by itself.\r\n" +
                                "Detected New QOR TesserMail Key Alice/" + StrongKey().id +
                                "\r\nKey is signed using DSA by Alice\r\n");

  const TKeyRecord root = BobsRecipient(kAliceDSA);
  EXPECT_TRUE(root.Verified);
  EXPECT_EQ(root.SigningName, "Alice");
  EXPECT_EQ(root.SignatureType, "DSA Signing Key 3.1");
  EXPECT_EQ(root.SignatureId, kAliceDSA);
  EXPECT_EQ(root.SigningAddress, "alice@example.com");

  const TKeyRecord key = BobsRecipient(StrongKey().id);
  EXPECT_TRUE(key.Verified);
  EXPECT_EQ(key.SigningName, "Alice");
  // The importer records the short type here, whereas the signer's own record says "DSA Signing
  // Key 3.1-2".
  EXPECT_EQ(key.SignatureType, "DSA");
  EXPECT_EQ(key.SignatureId, kAliceDSA);
  EXPECT_EQ(key.Signature, alice_qor.Signature);
}

TEST_F(KeyCertification, ImportedCertificationsThatDoNotHoldUp) {
  CertifyAliceQOR();
  std::vector<std::string> tampered = Export(*alice, StrongKey().id);
  // Index 8, counted from the opening line of the block, is the line with the first part of the
  // signature. The assertion below catches a change in the export layout before the wrong line is
  // altered.
  std::string& xid1 = tampered[8];
  ASSERT_EQ(xid1.rfind("KELD-QOR-XID1:", 0), 0u);
  // The tag takes 14 characters, so index 20 is the seventh hex digit of the signature. Swapping
  // in A or B keeps the text valid hex of the same length but changes its value.
  xid1[20] = xid1[20] == 'A' ? 'B' : 'A';

  struct Case {
    const char* what;
    bool bob_has_dsa;
    bool root;
    std::vector<std::string> block;
    std::string line;
    bool verified;
    std::string signing_name;
    std::string signature_type;
  };
  // Alice's key becomes a root key at the first case that needs one, and stays one.
  const std::vector<Case> cases = {
      {"a certifier that is not verified", true, false, Export(*alice, StrongKey().id),
       "Key is signed using an INVALID signing key Alice", false, "Alice", "DSA"},
      {"a bad signature", true, true, tampered, "Key signing was NOT VALIDATED by Alice", false, "Alice",
       "SIGNATURE INVALID"},
      {"an unknown certifier", false, true, Export(*alice, StrongKey().id),
       std::string("Key is signed using by UnKnown Authority ID: ") + kAliceDSA, false,
       std::string("UnKnown Authority ID: ") + kAliceDSA, "Unknown"},
  };
  // The blocks were exported when the table was built, before Alice's key became a root.
  // BobImportsDSA exports the signing key anew in each case, so Bob gets it in its current state.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The pointer difference is the case's index, giving users Bob0, Bob1 and Bob2. A new user
    // starts without the keys of earlier cases; otherwise the last case would find its certifier
    // already stored.
    bob = LogOn("Bob" + std::to_string(&c - cases.data()), testing::kOtherSecret);
    if (c.root) MakeAliceRoot();
    if (c.bob_has_dsa) BobImportsDSA(*alice, kAliceDSA);
    // Removes the lines that importing the DSA key added, leaving the report to the QOR block
    // alone.
    bob->KeyReport.clear();
    // The import succeeds in each of these cases: a certification that fails leaves the key stored
    // but unverified.
    ASSERT_TRUE(bob->ImportKeyBlock(c.block, true));
    EXPECT_EQ(bob->KeyReport,
              "Detected New QOR TesserMail Key Alice/" + StrongKey().id + "\r\n" + c.line + "\r\n");
    const TKeyRecord key = BobsRecipient(StrongKey().id);
    EXPECT_EQ(key.Verified, c.verified);
    EXPECT_EQ(key.SigningName, c.signing_name);
    EXPECT_EQ(key.SignatureType, c.signature_type);
  }
}

TEST_F(KeyCertification, DSAKeysCounterSignedByAStoredRoot) {
  MakeAliceRoot();
  BobImportsDSA(*alice, kAliceDSA);
  TKeyRecord carol = StoreOwnDSAKey(*alice, OtherDSAKey(), kCarolDSA, "Carol", "carol@example.com");
  ASSERT_TRUE(alice->CertifyKey(carol, alice_dsa));
  ASSERT_TRUE(alice->StoreOwnKey(carol));
  const std::vector<std::string> block = Body(Export(*alice, kCarolDSA));

  bob->KeyReport.clear();
  ASSERT_TRUE(bob->ImportDSAKey(*DSAKeyImportFromBlock(block)));
  EXPECT_EQ(bob->KeyReport, std::string("Detected New Digital Signature key Carol/") + kCarolDSA +
                                "\r\nThe key is counter signed using DSA by Alice\r\n");
  EXPECT_TRUE(BobsRecipient(kCarolDSA).Verified);
  EXPECT_EQ(BobsRecipient(kCarolDSA).SigningName, "Alice");

  // Under a stored certifier a bad signature keeps the key out; under an unknown one it is stored
  // as unverified.
  TDSAKeyImport forged = *DSAKeyImportFromBlock(block);
  // The key ID is part of the signed data, so a new ID invalidates Alice's signature. The display
  // name is changed along with it because the report prints that text.
  forged.KeyId = "9C9C9C9C";
  forged.DisplayName = "Carol/9C9C9C9C";
  bob->KeyReport.clear();
  // The result is true although the key is not stored, so callers must look at the report or the
  // store to learn the outcome.
  ASSERT_TRUE(bob->ImportDSAKey(forged));
  EXPECT_EQ(bob->KeyReport,
            "Detected New Digital Signature key Carol/9C9C9C9C\r\nThe signature on this key is INVALID.\r\n");
  TKeyRecord none;
  EXPECT_FALSE(bob->ReadRecipientKey("/9C9C9C9C", none));

  forged.CertifierId = "77777777";
  ASSERT_TRUE(bob->ImportDSAKey(forged));
  const TKeyRecord stored = BobsRecipient("9C9C9C9C");
  EXPECT_FALSE(stored.Verified);
  // A QOR key with an unknown certifier gets the type "Unknown"; a DSA key gets this text instead.
  EXPECT_EQ(stored.SignatureType, "SIGNATURE INVALID");
  EXPECT_EQ(stored.SignatureId, "77777777");
}

TEST_F(KeyCertification, AReturnedCertificationChangesOnlyTheOwnKey) {
  // Bob sends his key to Alice, who certifies it with her root key and sends the signature back.
  TKeyRecord bob_key = StoreOwnQORKey(*bob, OtherStrongKey(), "Bob", "bob@example.com");
  ASSERT_TRUE(alice->ImportKeyBlock(Export(*bob, OtherStrongKey().id), true));
  MakeAliceRoot();
  BobImportsDSA(*alice, kAliceDSA);
  // Alice signs her recipient copy of Bob's key. Only the signature text goes back to him.
  TKeyRecord at_alice;
  ASSERT_TRUE(alice->ReadRecipientKey("/" + OtherStrongKey().id, at_alice));
  ASSERT_TRUE(alice->CertifyKey(at_alice, alice_dsa));
  // The reply carries no key text, and its last line names the key it belongs to. The signature is
  // split after 70 hex digits, so 92 digits would give 70 and 22. It must have at least 70, since
  // substr throws when the start lies past the end.
  const std::vector<std::string> reply = {
      "KELD-QOR-XID1:" + at_alice.Signature.substr(0, 70), "KELD-QOR-XID2:" + at_alice.Signature.substr(70),
      std::string("KELD-QOR-XDSA:") + kAliceDSA, "KELD-QOR-XREF:" + OtherStrongKey().id};
  // Taken before the import to show that the reply adds nothing to Bob's recipients.
  const std::vector<std::string> recipients_before = ListKeyIdsByType(31, bob->RecipientsFile);

  bob->KeyReport.clear();
  ASSERT_TRUE(bob->ImportKeyBlock(reply, true));
  EXPECT_EQ(bob->KeyReport, "Key is signed using DSA Signing Key 3.1 by Alice\r\n");
  TKeyRecord own;
  ASSERT_TRUE(bob->ReadOwnKey("/" + OtherStrongKey().id, own));
  EXPECT_TRUE(own.Verified);
  EXPECT_EQ(own.SigningName, "Alice");
  EXPECT_EQ(own.SignatureType, "DSA Signing Key 3.1");
  EXPECT_EQ(own.SigningAddress, "alice@example.com");
  EXPECT_EQ(own.SignatureId, kAliceDSA);
  EXPECT_EQ(own.Signature, at_alice.Signature);
  EXPECT_EQ(Block1(*bob, own), Text(OtherStrongKey().public_stream));
  EXPECT_EQ(ListKeyIdsByType(31, bob->RecipientsFile), recipients_before);
  EXPECT_TRUE(ListKeyIdsByType(31, bob->SharedKeysFile).empty());

  // A signature that does not check out is recorded without a report line.
  std::vector<std::string> bad = reply;
  bad[0][20] = bad[0][20] == 'A' ? 'B' : 'A';
  bob->KeyReport.clear();
  ASSERT_TRUE(bob->ImportKeyBlock(bad, true));
  EXPECT_EQ(bob->KeyReport, "");
  // The failed signature replaces the good certification recorded above, so Verified goes from
  // true back to false.
  ASSERT_TRUE(bob->ReadOwnKey("/" + OtherStrongKey().id, own));
  EXPECT_FALSE(own.Verified);
  EXPECT_EQ(own.SignatureType, "SIGNATURE INVALID");
  (void)bob_key;
}

// Binary mode and an explicit length keep zero bytes and line-end bytes in the digest and
// signature as they are.
void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(KeyCertification, TheOpensslCommandVerifiesACertificationFromTheExportedText) {
  CertifyAliceQOR();
  const std::vector<std::string> qor = Export(*alice, StrongKey().id);
  const std::vector<std::string> dsa = Export(*alice, kAliceDSA);
  const TKeyTags tags = ReadKeyTags(qor, TTagCase::Exact);

  // The certified data rebuilt from the block's own lines, independently of the engine.
  std::string data = "Alice" + tags.Low + tags.High + tags.KeyId + tags.Addresses;
  for (char& c : data) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const TSHA1Digest digest = ComputeSHA1(data);
  const auto signature = HexToBytes(tags.Signature1 + tags.Signature2);
  ASSERT_TRUE(signature && !signature->empty());

  ::tesser::testing::TempDir dir;
  ::tesser::testing::WritePublicPem(dsa[6], dir / "pub.pem");
  // pkeyutl checks a signature against its input without hashing it, so it is given the SHA-1
  // digest and not the data.
  WriteFile(dir / "digest.bin", {reinterpret_cast<const char*>(digest.data()), digest.size()});
  WriteFile(dir / "sig.bin", {reinterpret_cast<const char*>(signature->data()), signature->size()});
  // The command's output goes to a file in the temp folder and the verdict is taken from the exit
  // status, which is zero only if the signature verifies. The test needs openssl on the path.
  const std::string command = "openssl pkeyutl -verify -pubin -inkey '" + (dir / "pub.pem") + "' -in '" +
                              (dir / "digest.bin") + "' -sigfile '" + (dir / "sig.bin") + "' >'" +
                              (dir / "out.txt") + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(KeyCertificationData, IsTheUpperCasedConcatenation) {
  EXPECT_EQ(CertifiedData("Alice", "abcP", "d229d079", "a@x.org,b@y.org"),
            "ALICEABCPD229D079A@X.ORG,B@Y.ORG");
  // Unusable keys are reported through the result, an empty signature or false, and not by an
  // exception.
  EXPECT_EQ(SignCertification("not a key", "DATA"), "");
  EXPECT_FALSE(CheckCertification("", "DATA", "3000"));
}

}  // namespace
}  // namespace tesser
