/*
 * Moves public keys between the key tables and their text form. Export finds a record, opens its
 * public block and appends it to a list of lines. Import reads tags or given fields, checks the
 * key IDs, compares the key material with what is stored, and then writes under the policy's
 * action for new recipients. A stored key with other material is kept, never replaced by an
 * import. Certification is settled after that comparison, and progress is told through KeyReport
 * while exceptions end up in LastError.
 */
#include <functional>

#include "engine/CryptoCom.h"
#include "engine/KeyBlock.h"
#include "engine/KeyCertification.h"
#include "engine/KeyDB.h"
#include "engine/KeyImportStore.h"
#include "engine/KeyTags.h"
#include "engine/TextForms.h"
#include "platform/TextWidth.h"

namespace tesser {
namespace {

constexpr char kCRLF[] = "\r\n";

std::string Trimmed(std::string_view text) { return std::string(TrimKeyText(text)); }

// The bytes of the split letter form.
std::vector<std::uint8_t> LetterBytes(std::string_view low, std::string_view high) {
  MemoryStream bytes;
  LetterPairsToStream(bytes, low, high);
  return bytes.Bytes();
}

using TSameMaterial = std::function<bool(TKeysDB& db, const TKeyRecord& stored)>;

// True when the key is stored in either table with key material that is not the given one. A stored
// block that does not open counts as other material.
bool StoredMaterialDiffers(TKeysDB& db, const std::string& personal, const std::string& shared,
                           const std::string& key_id, const TSameMaterial& same) {
  // Both tables are checked because the two copies may differ: if the personal one matches and the
  // shared one does not, the answer is still true. A table without a path, or a record without a
  // public block, has nothing to compare and is skipped.
  for (const std::string* path : {&personal, &shared}) {
    if (path->empty()) continue;
    TKeyRecord stored;
    if (!ReadKeyRecord(*path, key_id, stored) || stored.Block1Len <= 0) continue;
    if (!same(db, stored)) return true;
  }
  return false;
}

std::string ConflictLine(std::string_view name) {
  return "Key material differs from the stored key " + std::string(name) + "; the stored key is kept";
}

std::string BadKeyIdLine() { return "Key refused: a key ID must be 1 to 20 letters, digits or \"-\""; }

// New keys get these flags; stored ones keep theirs.
void SetNewKeyFlags(TKeyRecord& record, bool encrypt) {
  // Encrypt is what later puts a recipient among those with a usable key, so QOR keys are added
  // with true and DSA signing keys with false.
  record.Encrypt = encrypt;
  record.ShowSubject = false;
  record.MultiRecip = false;
  record.Deliver = false;
  record.DSASigning = false;
}

void ClearCertification(TKeyRecord& record) {
  record.SignatureId.clear();
  record.SigningName.clear();
  record.SignatureType.clear();
  record.SigningAddress.clear();
  record.Signature.clear();
  record.Verified = false;  // a certification that is gone vouches for nothing
}

// Fills only the identity fields. Flags, certification and key blocks stay as they were in the
// record, so the callers must set or clear those themselves.
void SetIdentity(TKeyRecord& record, std::string_view display_name, int key_class, std::string_view key_type,
                 const std::string& key_id, const std::string& addresses, const std::string& version,
                 std::string_view expiry) {
  record.OwnerName = CutToWidth(OwnerOfDisplayName(display_name), TKeyRecordWidth::OwnerName);
  record.KeyClass = static_cast<std::uint8_t>(key_class);
  record.GroupName = KeyGroupOfClass(key_class);
  record.DisplayName = CutToWidth(display_name, TKeyRecordWidth::DisplayName);
  record.KeyId = key_id;
  record.Expires = ParseDateDMY(expiry);
  record.Version = CutToWidth(version, TKeyRecordWidth::Version);
  record.KeyType = CutToWidth(key_type, TKeyRecordWidth::KeyType);
  record.Addresses = addresses;  // the whole list: each address becomes an alias of its own
}

// Gives false for a block that does not open and for a key type other than QOR or DSA. The DSA
// reader reports failure by throwing, which is caught here so that both types fail alike.
bool AppendKeyBlock(TKeysDB& db, std::vector<std::string>& list, const TKeyRecord& record) {
  if (record.KeyType == "QOR") {
    std::string low, high;
    if (!db.DecryptBlock1Letters(record, low, high)) return false;
    AppendQORKeyBlock(list, record, low, high);
    return true;
  }
  if (record.KeyType == "DSA") {
    try {
      AppendDSAKeyBlock(list, record, db.DecryptBlock1Text(record));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  return false;
}

}  // namespace

// ---- export

bool TTesserCrypto::ExportPublicKey(std::vector<std::string>& list, std::string_view key_id) {
  try {
    TKeysDB db;
    OpenKeysDB(db, MyKeysFile, SharedKeysFile);
    // The search loads straight into OwnKey, so an export replaces whatever own key was held there
    // before.
    if (!db.FindKey(key_id, OwnKey)) return false;
    return AppendKeyBlock(db, list, OwnKey);
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

bool TTesserCrypto::ExportRecipientKey(std::vector<std::string>& list, std::string_view key_id) {
  try {
    TKeysDB db;
    OpenKeysDB(db, RecipientsFile, SharedRecipientsFile);
    if (!db.FindKey(key_id, RecipientKey)) return false;
    return AppendKeyBlock(db, list, RecipientKey);
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

// ---- import

bool TTesserCrypto::ImportKeyBlock(std::span<const std::string> lines, bool /*trusted*/) {
  try {
    TKeyTags tags = ReadKeyTags(lines, Build == TEngineBuild::Control ? TTagCase::Exact : TTagCase::Ignore);

    // A block with a signature, a certifier and an own key ID certifies a key of ours and brings
    // no new key, so it is handled first and ends here.
    if (!tags.Signature1.empty() && !tags.CertifierId.empty() && !tags.OwnKeyId.empty()) {
      if (!IsValidKeyId(tags.OwnKeyId) || !IsValidKeyId(tags.CertifierId)) {
        AddReportLine(KeyReport, BadKeyIdLine());
        return false;
      }
      VerifyOwnKeyCertification(tags.OwnKeyId, tags.Signature1 + tags.Signature2, tags.CertifierId);
      return true;
    }

    // Second halves are joined only when both are there. One alone would make the low and high
    // letters unequal in length, and they are needed in pairs.
    if (!tags.Low2.empty() && !tags.High2.empty()) {
      tags.Low += tags.Low2;
      tags.High += tags.High2;
    }
    std::string name = tags.Name;
    // The rest of the code expects owner and key ID in the display name: "Ann" with key ID "1A2B"
    // becomes "Ann/QOR-1A2B".
    if (name.find('/') == std::string::npos) name += "/QOR-" + tags.KeyId;
    std::string addresses = tags.Addresses;
    // The extra address goes in front: "b" with the list "c,d" gives "b,c,d", and with an empty
    // list just "b", without a stray comma.
    if (!tags.ExtraAddress.empty())
      addresses = addresses.empty() ? tags.ExtraAddress : tags.ExtraAddress + "," + addresses;

    // Lines without a complete key are no error: the result is true although nothing is stored.
    if (tags.Low.empty() || tags.Low.size() != tags.High.size() || tags.KeyId.empty()) return true;
    if (!IsValidKeyId(tags.KeyId) || (!tags.CertifierId.empty() && !IsValidKeyId(tags.CertifierId))) {
      AddReportLine(KeyReport, BadKeyIdLine());
      return false;
    }
    // Header lines of any passing mail come here: only a key whose letters give its ID is taken.
    if (KeyIdOfPublicKeyLetters(tags.Low, tags.High) != tags.KeyId) {
      AddReportLine(KeyReport, "Key refused: the letters of " + name + " do not hold the key " + tags.KeyId);
      return false;
    }
    // Storing must come before the certification check, because it clears any certification on the
    // record. When the key is not stored, for instance because its material conflicts, the
    // signature is not looked at, so it cannot be credited to the other key kept under the same
    // ID.
    const bool stored =
        AddPublicKey(name, tags.Low, "QOR", addresses, tags.Version, tags.Expiry, tags.KeyId, tags.High);
    if (stored && !tags.Signature1.empty() && !tags.CertifierId.empty())
      VerifyKeyCertification(tags.KeyId, tags.Signature1 + tags.Signature2, tags.CertifierId);
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

bool TTesserCrypto::AddPublicKey(std::string_view name, std::string_view low, std::string_view key_type,
                                 std::string_view addresses, std::string_view version,
                                 std::string_view expiry, std::string_view key_id, std::string_view high) {
  return AddPublicKey(name, low, key_type, addresses, version, expiry, key_id, high, nullptr);
}

// With a pending list the record is collected there instead of being written at once, which lets
// the creation of a key pair commit both halves together. Exceptions are not caught here, so each
// caller needs its own handler.
bool TTesserCrypto::AddPublicKey(std::string_view name_in, std::string_view low_in,
                                 std::string_view key_type_in, std::string_view addresses_in,
                                 std::string_view version_in, std::string_view expiry_in,
                                 std::string_view key_id_in, std::string_view high_in,
                                 std::vector<TKeyRecordWrite>* pending) {
  const std::string name = Trimmed(name_in), low = Trimmed(low_in), key_type = Trimmed(key_type_in),
                    addresses = Trimmed(addresses_in), expiry = Trimmed(expiry_in),
                    key_id = Trimmed(key_id_in), high = Trimmed(high_in);
  std::string version = Trimmed(version_in);
  // Addresses, version and key type may be empty; without any one of the others there is no key to
  // store.
  if (low.empty() || high.empty() || expiry.empty() || key_id.empty() || name.empty()) return false;
  if (!IsValidKeyId(key_id)) {
    AddReportLine(KeyReport, BadKeyIdLine());
    return false;
  }
  const bool is_qor = key_type == "QOR";
  const bool valid = !is_qor || !KeyIdOfPublicKeyLetters(low, high).empty();
  const std::vector<std::uint8_t> material = LetterBytes(low, high);

  TKeysDB db;
  OpenKeysDB(db, RecipientsFile, SharedRecipientsFile);
  if (pending) db.DeferWrites(*pending);
  TKeyRecord record;
  InitKeyRecord(record);
  // A hit fills the record with the stored key, which is how its flags survive the update below.
  // On a miss the record keeps its initial values.
  const bool found = db.FindKey(key_id, record);
  if (found) {
    AddReportLine(
        KeyReport,
        (is_qor ? "Detected Existing QOR TesserMail Key " : "Detected Existing DSA Signing Key ") + name);
    // The new-key members are set before the material is compared and before anything is written,
    // so they tell whether the ID was known, not whether the key was stored.
    NewKeyFlag = 0;
    NewKeyTitle.clear();
    NewKeyHeader.clear();
  } else {
    AddReportLine(KeyReport,
                  (is_qor ? "Detected New QOR TesserMail Key " : "Detected New DSA Signing Key ") + name);
    NewKeyFlag = 1;
    NewKeyTitle = name + " (" + addresses + ")";
    NewKeyHeader.clear();
    // Builds one header line for each value, such as "KELD-QOR-PKYR:1A2B" followed by a line
    // break, so a new key can be shown or passed on as text.
    for (const auto& [tag, value] :
         {std::pair{"PKYN:", &name}, std::pair{"PKYA:", &addresses}, std::pair{"PKYE:", &expiry},
          std::pair{"PKYR:", &key_id}, std::pair{"PKY1:", &low}, std::pair{"PKY2:", &high}})
      NewKeyHeader += std::string("KELD-QOR-") + tag + *value + kCRLF;
  }
  const int key_class = TakeKeyClass(version);
  if (!valid && found) return false;
  if (found && StoredMaterialDiffers(db, RecipientsFile, SharedRecipientsFile, key_id,
                                     [&material](TKeysDB& keys, const TKeyRecord& stored) {
                                       // Both conditions are needed: a block that fails to open
                                       // gives false here and thereby counts as a conflict, which
                                       // keeps the stored key.
                                       MemoryStream bytes;
                                       return keys.DecryptBlock1(stored, bytes) && bytes.Bytes() == material;
                                     })) {
    AddReportLine(KeyReport, ConflictLine(name));
    return false;
  }

  SetIdentity(record, name, key_class, key_type, key_id, addresses, version, expiry);
  if (!found) SetNewKeyFlags(record, true);
  // The name, addresses and expiry may just have changed, so an earlier signature no longer speaks
  // for this record. A certification that came with the key is checked again after storing.
  ClearCertification(record);
  // The private part is empty because recipient tables hold only public material. The blocks must
  // be made before the comparison and the write below, which both take the finished record.
  db.EncryptBlocks(record, {}, material);
  // Mail from a known sender brings its key every time. A key every table of the policy already holds
  // just so (the material was compared above) is not written again: a write commits over two files.
  if (found && StoredByNewRecipAction(RecipientsFile, SharedRecipientsFile, record, Policy.NewRecipAction))
    return true;
  return StoreByNewRecipAction(db, record, Policy.NewRecipAction);
}

// True means the input was dealt with, not that a key was stored: incomplete input, conflicting
// material and a failed check by a known certifier also return true. False is left for a malformed
// key ID or an exception.
bool TTesserCrypto::ImportDSAKey(const TDSAKeyImport& key) {
  try {
    const std::string key_text = Trimmed(key.KeyText), expiry = Trimmed(key.Expiry),
                      key_id = Trimmed(key.KeyId), display_name = Trimmed(key.DisplayName),
                      signing_address = Trimmed(key.SigningAddress), certifier_id = Trimmed(key.CertifierId);
    std::string version = Trimmed(key.Version);
    if (key_text.empty() || expiry.empty() || key_id.empty() || display_name.empty()) return true;
    if (!IsValidKeyId(key_id) || (!certifier_id.empty() && !IsValidKeyId(certifier_id))) {
      AddReportLine(KeyReport, BadKeyIdLine());
      return false;
    }

    TKeysDB db;
    OpenKeysDB(db, RecipientsFile, SharedRecipientsFile);
    TKeyRecord record;
    InitKeyRecord(record);
    const bool found = db.FindKey(key_id, record);
    // This has to come before the identity is set, since for an existing key it names the display
    // name still stored.
    AddReportLine(KeyReport, found ? "Detected existing Digital Signature key " + record.DisplayName
                                   : "Detected New Digital Signature key " + display_name);
    if (found && StoredMaterialDiffers(db, RecipientsFile, SharedRecipientsFile, key_id,
                                       [&key_text](TKeysDB& keys, const TKeyRecord& stored) {
                                         try {
                                           // An unreadable stored block throws, and the handler
                                           // turns that into "not the same", so the import stops
                                           // instead of overwriting it.
                                           return keys.DecryptBlock1Text(stored) == key_text;
                                         } catch (const std::exception&) {
                                           return false;
                                         }
                                       })) {
      AddReportLine(KeyReport, ConflictLine(record.DisplayName));
      return true;
    }

    TKeyRecord certifier;
    // The certifier is looked up among the recipient keys, so it must have been imported earlier
    // for its signature to be checked against a stored key.
    const bool certifier_found = !certifier_id.empty() && db.FindKey(certifier_id, certifier);
    std::string checking_key;
    if (certifier_found) {
      if (certifier.Block1Len > 0) checking_key = db.DecryptBlock1Text(certifier);
    } else if (certifier_id == key_id) {
      // This applies to a root key seen for the first time. Once stored, it is found as its own
      // certifier and the branch above reads its text from the table. For an unknown certifier the
      // checking key stays empty.
      checking_key = key_text;  // a root key vouches for itself
    }

    const int key_class = TakeKeyClass(version);
    // Must precede the certification check, which takes the owner name from the record as
    // SetIdentity cut it. The addresses are passed on untrimmed, here and to the check, so that
    // the signed data is formed from the text as it arrived.
    SetIdentity(record, display_name, key_class, "DSA", key_id, key.Addresses, version, expiry);
    // A starting value that stands only when no certifier is named; otherwise the outcome of the
    // check replaces it.
    record.SignatureType = key_text.starts_with("DSAPRIV") ? "DSA Signing Key" : "DSA Verified Data";
    record.Signature = CutToWidth(key.Signature, TKeyRecordWidth::Signature);
    record.SignatureId = CutToWidth(certifier_id, TKeyRecordWidth::SignatureId);
    record.SigningAddress = CutToWidth(signing_address, TKeyRecordWidth::SigningAddress);

    bool valid = false;
    if (!certifier_id.empty()) {
      valid = CheckCertification(
          checking_key, CertifiedData(record.OwnerName, key_text, key_id, key.Addresses), key.Signature);
      record.SigningName = CutToWidth(key.SigningName, TKeyRecordWidth::SigningName);
      record.Verified = valid;
      if (valid) {
        record.SignatureType = CutToWidth(version, TKeyRecordWidth::SignatureType);
        AddReportLine(KeyReport, certifier_found
                                     ? "The key is counter signed using " + certifier.KeyType + " by " +
                                           certifier.OwnerName
                                     : std::string("The signature key is a root key signed by itself."));
      } else {
        record.SignatureType = "SIGNATURE INVALID";
        AddReportLine(KeyReport, "The signature on this key is INVALID.");
      }
    } else {
      record.Verified = false;
    }
    if (!found) SetNewKeyFlags(record, false);
    // A known certifier whose check fails stops the import before anything is written, so an
    // existing record stays unchanged. With a certifier that is not stored the key is still kept,
    // but marked as not verified and with an invalid signature.
    if (certifier_found && !valid) return true;

    // The key text is stored byte for byte as the public block, so a later import can compare it
    // directly with the decrypted text.
    db.EncryptBlocks(record, {}, {reinterpret_cast<const std::uint8_t*>(key_text.data()), key_text.size()});
    StoreByNewRecipAction(db, record, Policy.NewRecipAction);
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

}  // namespace tesser
