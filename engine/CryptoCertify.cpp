/*
 * Signs key records with a certifier's private key and checks such signatures with its public key.
 * Signing and checking build the covered data through the same helper, so both sides see identical
 * text. CertifyKey only fills in the caller's record, while the two certification methods look up
 * key and certifier by ID, call VerifyKeySignature, record the outcome in the key and store it. A
 * failed check or an unknown certifier is stored as an outcome too.
 */
#include "engine/CryptoCom.h"
#include "engine/KeyCertification.h"
#include "engine/KeyDB.h"
#include "engine/KeyImportStore.h"
#include "engine/SecretText.h"
#include "platform/TextWidth.h"

namespace tesser {
namespace {

// The key text a certification covers: a QOR key's low letters then high letters, else block 1's
// text. Raises when block 1 does not open.
std::string CertifiedKeyText(TKeysDB& db, const TKeyRecord& record) {
  if (record.KeyType != "QOR") return db.DecryptBlock1Text(record);
  std::string low, high;
  if (!db.DecryptBlock1Letters(record, low, high))
    throw EKeysDB("The key " + record.KeyId + " has no key text");
  // The order is part of what is signed: joining high before low would make existing signatures of
  // QOR keys fail.
  return low + high;
}

// Owner name, key text, key ID and addresses are covered, so a later change to one of them, such
// as a new address, invalidates the signature. The signature fields are not covered and can be
// filled in after signing.
std::string CertifiedDataOf(TKeysDB& db, const TKeyRecord& record) {
  return CertifiedData(record.OwnerName, CertifiedKeyText(db, record), record.KeyId, record.Addresses);
}

// Leaves SignatureId and Signature as the record had them.
void SetUnknownCertifier(TKeyRecord& key, std::string_view certifier_id) {
  key.SigningName =
      CutToWidth("UnKnown Authority ID: " + std::string(certifier_id), TKeyRecordWidth::SigningName);
  key.SignatureType = "Unknown";
  key.Verified = false;  // nothing to check the signature with
}

void SetInvalidCertification(TKeyRecord& key, const TKeyRecord& certifier) {
  key.Verified = false;
  key.SigningName = CutToWidth(certifier.OwnerName, TKeyRecordWidth::SigningName);
  key.SignatureType = "SIGNATURE INVALID";
}

// Reads SignatureType and SigningName from the key, so call it after both are set.
std::string SignedLine(const TKeyRecord& key, const TKeyRecord& certifier) {
  return certifier.Verified ? "Key is signed using " + key.SignatureType + " by " + key.SigningName
                            : "Key is signed using an INVALID signing key " + key.SigningName;
}

}  // namespace

bool TTesserCrypto::CertifyKey(TKeyRecord& key, const TKeyRecord& certifier) {
  try {
    TKeysDB db;
    OpenKeysDB(db, MyKeysFile, SharedKeysFile);
    if (certifier.Block2Len <= 0) return false;
    SecretText private_key{db.DecryptBlock2Text(certifier)};
    if (private_key.text.empty()) return false;
    // Everything that can fail comes before the first assignment to key, so a false return leaves
    // the record unchanged. LastError is set only when an exception was caught.
    const std::string signature = SignCertification(private_key.text, CertifiedDataOf(db, key));
    if (signature.empty()) return false;
    key.Signature = CutToWidth(signature, TKeyRecordWidth::Signature);
    key.SignatureId = CutToWidth(certifier.KeyId, TKeyRecordWidth::SignatureId);
    key.SigningName = CutToWidth(certifier.OwnerName, TKeyRecordWidth::SigningName);
    key.SigningAddress = CutToWidth(certifier.Addresses, TKeyRecordWidth::SigningAddress);
    key.SignatureType = CutToWidth(certifier.Version, TKeyRecordWidth::SignatureType);
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

bool TTesserCrypto::VerifyKeySignature(const TKeyRecord& key, const TKeyRecord& certifier) {
  try {
    TKeysDB db;
    // No table is searched here, as both records come from the caller. The database object serves
    // to open their block 1 under the session's secret.
    OpenKeysDB(db, "", "");
    if (certifier.Block1Len <= 0) return false;
    const std::string certifier_text = db.DecryptBlock1Text(certifier);
    if (certifier_text.empty()) return false;
    return CheckCertification(certifier_text, CertifiedDataOf(db, key), key.Signature);
  } catch (const std::exception&) {
    // False therefore means either a signature that does not match or key text that could not be
    // read; LastError is not set.
    return false;
  }
}

void TTesserCrypto::VerifyKeyCertification(std::string_view key_id, std::string_view signature,
                                           std::string_view certifier_id) {
  TKeysDB db;
  OpenKeysDB(db, RecipientsFile, SharedRecipientsFile);
  TKeyRecord key;
  InitKeyRecord(key);
  if (!db.FindKey(key_id, key)) return;
  TKeyRecord certifier;
  InitKeyRecord(certifier);
  if (db.FindKey(certifier_id, certifier)) {
    // Signature must be in the record before the check, because VerifyKeySignature reads it from
    // there.
    key.SignatureId = CutToWidth(certifier_id, TKeyRecordWidth::SignatureId);
    key.Signature = CutToWidth(signature, TKeyRecordWidth::Signature);
    if (VerifyKeySignature(key, certifier)) {
      // A valid signature passes on the certifier's own standing: signed by an unverified
      // certifier, the key stays unverified.
      key.Verified = certifier.Verified;
      key.SigningName = CutToWidth(certifier.OwnerName, TKeyRecordWidth::SigningName);
      key.SignatureType = CutToWidth(certifier.KeyType, TKeyRecordWidth::SignatureType);
      AddReportLine(KeyReport, SignedLine(key, certifier));
    } else {
      // Must run before the report line, which uses the SigningName set here.
      SetInvalidCertification(key, certifier);
      AddReportLine(KeyReport, "Key signing was NOT VALIDATED by " + key.SigningName);
    }
  } else {
    SetUnknownCertifier(key, certifier_id);
    AddReportLine(KeyReport, "Key is signed using by " + key.SigningName);
  }
  StoreByNewRecipAction(db, key, Policy.NewRecipAction);
}

void TTesserCrypto::VerifyOwnKeyCertification(std::string_view key_id, std::string_view signature,
                                              std::string_view certifier_id) {
  TKeyRecord key;
  InitKeyRecord(key);
  {
    // The own key comes from the own tables and its certifier from the recipient tables, so each
    // lookup has its own database object, limited to its scope.
    TKeysDB own;
    OpenKeysDB(own, MyKeysFile, SharedKeysFile);
    if (!own.FindKey(key_id, key)) return;
  }
  TKeyRecord certifier;
  InitKeyRecord(certifier);
  bool known = false;
  {
    TKeysDB recipients;
    OpenKeysDB(recipients, RecipientsFile, SharedRecipientsFile);
    known = recipients.FindKey(certifier_id, certifier);
  }
  if (known) {
    key.SignatureId = CutToWidth(certifier_id, TKeyRecordWidth::SignatureId);
    key.Signature = CutToWidth(signature, TKeyRecordWidth::Signature);
    if (VerifyKeySignature(key, certifier)) {
      key.Verified = true;
      key.SigningName = CutToWidth(certifier.OwnerName, TKeyRecordWidth::SigningName);
      key.SignatureType = CutToWidth(certifier.Version, TKeyRecordWidth::SignatureType);
      key.SigningAddress = certifier.SigningAddress;
      AddReportLine(KeyReport, SignedLine(key, certifier));
    } else {
      SetInvalidCertification(key, certifier);
    }
  } else {
    SetUnknownCertifier(key, certifier_id);
  }
  TKeysDB own;
  OpenKeysDB(own, MyKeysFile, SharedKeysFile);
  // Nothing is caught in this method, so a refused write reaches the caller as EKeysDB.
  if (!own.WriteKey(key)) throw EKeysDB("The key " + key.KeyId + " could not be stored");
}

}  // namespace tesser
