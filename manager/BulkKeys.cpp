/*
 * Turns lines of text into rows, makes a key pair for each usable row and words the message about
 * those that failed. The engine does the key work, and today is passed in so that the expiry does
 * not depend on the clock.
 */
#include "manager/BulkKeys.h"

#include <cmath>

#include "engine/KeyTables.h"

namespace tesser {

std::vector<TBulkKeyRow> ParseBulkKeyLines(const std::vector<std::string>& lines) {
  std::vector<TBulkKeyRow> rows;
  for (const std::string& line : lines) {
    TBulkKeyRow row;
    std::size_t split = line.find('\t');
    if (split == std::string::npos) split = line.find(',');
    if (split == std::string::npos) {
      row.Addresses = line;
    } else {
      row.Name = line.substr(0, split);
      row.Addresses = line.substr(split + 1);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// floor drops the time of day, so 45000.75 becomes 45365, a whole day.
std::string BulkKeyExpiry(TDateTime today) { return FormatDateTime("dd/mm/yyyy", std::floor(today) + 365); }

bool CreateUserKey(TTesserCrypto& engine, std::string_view name, std::string_view addresses, int strength,
                   TDateTime today) {
  return engine.CreateKeyPair(false, strength, BulkKeyExpiry(today), kBulkKeyPolicy,
                              SplitAddresses(addresses), 1, name, name);
}

std::vector<std::string> CreateUserKeys(TTesserCrypto& engine, const std::vector<TBulkKeyRow>& rows,
                                        int strength, TDateTime today) {
  std::vector<std::string> failed;
  for (const TBulkKeyRow& row : rows) {
    // Skipped rows are not reported as failures.
    if (row.Name.empty() || row.Addresses.empty()) continue;
    if (!CreateUserKey(engine, row.Name, row.Addresses, strength, today)) failed.push_back(row.Name);
  }
  return failed;
}

std::string BulkKeysFailedText(const std::vector<std::string>& names) {
  std::string text = "No key was created for:";
  for (const std::string& name : names) text += "\r\n" + name;
  return text;
}

}  // namespace tesser
