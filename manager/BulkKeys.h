#pragma once
// Bulk key creation ("Load Keys From File"): the rows of a list of people (name and addresses, split
// at a tab or, in a line without one, at a comma) and a personal key pair for each row with a name
// and addresses. No widgets. Never raises but for memory.
#include <string>
#include <string_view>
#include <vector>

#include "engine/CryptoCom.h"
#include "platform/DateTime.h"

namespace tesser {

inline constexpr char kBulkKeyType[] = "Person";
inline constexpr char kBulkKeyPolicy[] = "Default";

struct TBulkKeyRow {
  std::string Name;
  std::string Addresses;  // comma-separated
  std::string KeyType = kBulkKeyType;
};

// One row per line: the first tab splits it, or the first comma in a line without a tab; a line with
// neither is all addresses and no name.
std::vector<TBulkKeyRow> ParseBulkKeyLines(const std::vector<std::string>& lines);

// The expiry of a key made today: a year on, "dd/mm/yyyy".
std::string BulkKeyExpiry(TDateTime today);

// A personal key pair of the strength (0 Strong, 1 Extreme), key number 1, owner and display owner the
// name, the addresses split at commas as aliases, policy "Default", expiring a year after today.
bool CreateUserKey(TTesserCrypto& engine, std::string_view name, std::string_view addresses, int strength,
                   TDateTime today);

// CreateUserKey for every row with a name and addresses; every row is tried. The names of the rows
// whose key was not made.
std::vector<std::string> CreateUserKeys(TTesserCrypto& engine, const std::vector<TBulkKeyRow>& rows,
                                        int strength, TDateTime today);
// The message that names them.
std::string BulkKeysFailedText(const std::vector<std::string>& names);

}  // namespace tesser
