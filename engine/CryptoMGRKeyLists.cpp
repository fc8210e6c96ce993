/*
 * Fills the engine's key listings with display names, addresses and owners read from the own and
 * the recipient key tables. Each listing opens a fresh TKeysDB over a personal and a shared file,
 * directly or through ListOwnKeys and ListRecipientKeys, and flags choose which of the two is
 * read. The listings returned by reference or pointer share key_list_, so the next such call
 * replaces what an earlier caller still sees. Guarded listings clear that list before CheckAccess,
 * so a refusal leaves no names of an earlier listing behind.
 */
#include <algorithm>

#include "engine/CryptoMGR.h"
#include "engine/KeyDB.h"
#include "platform/AsciiText.h"

namespace tesser {
namespace {

// 31 sets the five lowest bits, so the bit of kDSAKeyType is among them.
constexpr int kEveryKeyType = 31;
constexpr int kDSAKeyType = 2;

}  // namespace

const TTesserMGR::TStringList& TTesserMGR::ListOwnKeys(TStringList& list, int type_mask, bool personal,
                                                       bool shared) {
  list.clear();
  TKeysDB db;
  // Both files are opened whatever the flags say; the personal and shared arguments of ListKeys
  // make the choice.
  OpenKeysDB(db, MyKeysFile, SharedKeysFile);
  db.ListKeys(type_mask, personal, shared, list);
  return list;
}

const TTesserMGR::TStringList& TTesserMGR::ListRecipientKeys(TStringList& list, int type_mask, bool personal,
                                                             bool shared) {
  list.clear();
  TKeysDB db;
  OpenKeysDB(db, RecipientsFile, SharedRecipientsFile);
  db.ListKeys(type_mask, personal, shared, list);
  return list;
}

const TTesserMGR::TStringList& TTesserMGR::GetRecipientKeys() {
  return ListRecipientKeys(key_list_, kEveryKeyType, true, flavour_ == TMgrFlavour::Desktop);
}

const TTesserMGR::TStringList* TTesserMGR::GetSharedPublicKeys() {
  key_list_.clear();
  // The nullptr lets a caller tell a refusal from a shared table that holds no keys, which gives
  // an empty list.
  if (!CheckAccess(kTaskSharedPublicKeys, kMaskSharedPublicKeys)) return nullptr;
  return &ListRecipientKeys(key_list_, kEveryKeyType, false, true);
}

const TTesserMGR::TStringList& TTesserMGR::GetMyPrivateKeys() {
  key_list_.clear();
  if (!CheckAccess(kTaskMyPrivateKeys, kMaskMyPrivateKeys)) return key_list_;
  return ListOwnKeys(key_list_, kEveryKeyType, true, false);
}

const TTesserMGR::TStringList& TTesserMGR::GetSharedPrivateKeys() {
  key_list_.clear();
  if (!CheckAccess(kTaskSharedPrivateKeys, kMaskSharedPrivateKeys)) return key_list_;
  return ListOwnKeys(key_list_, kEveryKeyType, false, true);
}

const TTesserMGR::TStringList& TTesserMGR::GetSigningKeys() {
  key_list_.clear();
  if (!CheckAccess(kTaskAllPrivateKeys, kMaskAllPrivateKeys)) return key_list_;
  // ListOwnKeys clears the list it is given, so the recipient keys wait in a list of their own
  // until the own keys are in place.
  TStringList recipients;
  ListRecipientKeys(recipients, kDSAKeyType, true, true);
  ListOwnKeys(key_list_, kDSAKeyType, true, true);
  key_list_.insert(key_list_.end(), recipients.begin(), recipients.end());
  // Two sorted lists joined end to end are not one sorted list, so the whole is sorted again.
  SortTextAscii(key_list_);
  return key_list_;
}

const TTesserMGR::TStringList& TTesserMGR::GetAllOwnKeys() {
  key_list_.clear();
  if (!CheckAccess(kTaskAllPrivateKeys, kMaskAllPrivateKeys)) return key_list_;
  return ListOwnKeys(key_list_, kEveryKeyType, true, true);
}

TTesserMGR::TStringList TTesserMGR::GetOwnAddresses(bool shared) {
  TStringList addresses;
  TKeysDB db;
  OpenKeysDB(db, MyKeysFile, SharedKeysFile);
  // The personal addresses are always asked for; the parameter only adds the shared ones.
  db.ListAddresses(true, shared, addresses);
  return addresses;
}

TTesserMGR::TStringList TTesserMGR::GetOwnKeyOwners() {
  TStringList keys;
  // The level bits become the table flags: level 3 reads both tables, level 2 the shared one
  // alone, level 0 neither. The names go to a local list, so key_list_ keeps its contents.
  ListOwnKeys(keys, kEveryKeyType, (UserLevel & 1) != 0, (UserLevel & 2) != 0);
  TStringList owners;
  for (const std::string& display_name : keys) {
    std::string owner = OwnerOfDisplayName(display_name);
    // The comparison is exact, so owners that differ only in case stay as two entries.
    if (std::find(owners.begin(), owners.end(), owner) == owners.end()) owners.push_back(std::move(owner));
  }
  SortTextAscii(owners);
  return owners;
}

}  // namespace tesser
