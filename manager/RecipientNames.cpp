/*
 * Swaps the owner part of recipient display names for the first address stored with each key,
 * looking the keys up in one recipient table.
 */
#include "manager/RecipientNames.h"

#include "engine/KeyDB.h"
#include "engine/KeyTables.h"
#include "manager/RoutingControl.h"

namespace tesser {

// The slash stays with the tail: if the first address is A, "Administrator/Ref" becomes "A/Ref".
std::string AddressedDisplayName(std::string_view display_name, std::string_view addresses) {
  const std::size_t slash = display_name.find('/');
  const std::vector<std::string> split = SplitAddresses(addresses);
  if (slash == std::string_view::npos || split.empty() ||
      split.front().find_first_of("/:") != std::string::npos)
    return std::string(display_name);
  return split.front() + std::string(display_name.substr(slash));
}

std::vector<std::string> AddressedRecipientNames(TTesserMGR& engine, const std::vector<std::string>& names,
                                                 bool shared) {
  TKeysDB db;
  engine.OpenKeysDB(db, shared ? "" : engine.RecipientsFile, shared ? engine.SharedRecipientsFile : "");
  std::vector<std::string> shown;
  shown.reserve(names.size());
  for (const std::string& name : names) {
    // A fresh record for each name keeps one key's addresses from reaching the next. Every name
    // adds one entry, so the result matches the input index by index.
    TKeyRecord record;
    const bool found = db.FindKey(KeyIdOfDisplayName(name), record);
    shown.push_back(
        found && record.KeyType != kRoutingControlType ? AddressedDisplayName(name, record.Addresses) : name);
  }
  db.Close();
  return shown;
}

}  // namespace tesser
