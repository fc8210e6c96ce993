/*
 * Answers which key belongs to a mail address by searching the personal and shared key tables
 * through a database object opened for that one call. A recipient lookup leaves its record in
 * RecipientKey, which splitting a message's recipients then reads, so afterwards that member holds
 * the last record loaded. Errors thrown by the database pass to the caller.
 */
#include "engine/CryptoCom.h"
#include "engine/KeyDB.h"

namespace tesser {
namespace {

constexpr char kQORKeyType[] = "QOR";
// Addresses are looked up as the key tables store them: at most 80 characters.
constexpr std::size_t kLookupAddressLength = 80;
// Recipients of a message are looked up by at most this much of their address.
constexpr std::size_t kSplitAddressLength = 255;

}  // namespace

bool TTesserCrypto::FindRecipientKey(std::string_view address) {
  TKeysDB db;
  OpenKeysDB(db, RecipientsFile, SharedRecipientsFile);
  const std::string key_id =
      db.FindKeyIdByAddress(address.substr(0, kLookupAddressLength), kQORKeyType, true);
  const bool found = !key_id.empty() && db.FindKey(key_id, RecipientKey);
  db.Close();
  return found;
}

void TTesserCrypto::SplitRecipientsByKey(const std::vector<std::string>& addresses,
                                         std::vector<std::string>& with_key,
                                         std::vector<std::string>& without_key) {
  with_key.clear();
  without_key.clear();
  for (const std::string& address : addresses) {
    // The flag must be read after the lookup, which loads the record it belongs to. A
    // 300-character address is cut to 255 here and to 80 inside the lookup, but the full address
    // goes into the list.
    const bool encrypts = FindRecipientKey(std::string_view(address).substr(0, kSplitAddressLength)) &&
                          RecipientKey.Encrypt;
    (encrypts ? with_key : without_key).push_back(address);
  }
}

std::string TTesserCrypto::OwnKeyIdForAddress(std::string_view address) {
  TKeysDB db;
  OpenKeysDB(db, MyKeysFile, SharedKeysFile);
  std::string key_id = db.FindKeyIdByAddress(address, kQORKeyType, true);
  db.Close();
  return key_id;
}

void TTesserCrypto::OptimizeDatabases() {
  for (const auto& [personal, shared] :
       {std::pair{&RecipientsFile, &SharedRecipientsFile}, std::pair{&MyKeysFile, &SharedKeysFile}}) {
    TKeysDB db;
    OpenKeysDB(db, *personal, *shared);
    db.Optimize();
    db.Close();
  }
}

}  // namespace tesser
