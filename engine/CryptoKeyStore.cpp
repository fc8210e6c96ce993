/*
 * Reads and writes whole key records, own keys in one pair of tables and recipient keys in
 * another. Reads turn the display name into a key ID and search by that. Exceptions end here as
 * false with their text in LastError, while a key that is merely not found gives false and leaves
 * LastError as it was.
 */
#include "engine/CryptoCom.h"
#include "engine/KeyDB.h"

namespace tesser {
namespace {

bool ReadKey(TKeysDB& db, std::string_view display_name, TKeyRecord& record) {
  return db.FindKey(KeyIdOfDisplayName(display_name), record);
}

}  // namespace

bool TTesserCrypto::ReadOwnKey(std::string_view display_name, TKeyRecord& record) {
  try {
    TKeysDB db;
    OpenKeysDB(db, MyKeysFile, SharedKeysFile);
    return ReadKey(db, display_name, record);
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

bool TTesserCrypto::ReadRecipientKey(std::string_view display_name, TKeyRecord& record) {
  try {
    TKeysDB db;
    OpenKeysDB(db, RecipientsFile, SharedRecipientsFile);
    if (!ReadKey(db, display_name, record)) return false;
    // Copied only after a successful read, so a failed one leaves the previously loaded recipient
    // key in place.
    RecipientKey = record;
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

bool TTesserCrypto::StoreOwnKey(const TKeyRecord& record) {
  try {
    TKeysDB db;
    OpenKeysDB(db, MyKeysFile, SharedKeysFile);
    return db.WriteKey(record);
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

bool TTesserCrypto::StoreRecipientKey(const TKeyRecord& record) {
  try {
    TKeysDB db;
    OpenKeysDB(db, RecipientsFile, SharedRecipientsFile);
    return db.WriteKey(record);
  } catch (const std::exception& e) {
    LastError = e.what();
    return false;
  }
}

}  // namespace tesser
