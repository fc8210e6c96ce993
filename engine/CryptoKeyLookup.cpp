#include "engine/CryptoCom.h"
#include "engine/KeyDB.h"

namespace tesser {
namespace {

constexpr char kQORKeyType[] = "QOR";
// Addresses are looked up as the key tables store them: at most 80 characters.
constexpr std::size_t kLookupAddressLength = 80;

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
