/*
 * Makes the keys one row after another; a failure is noted and the loop goes on. A row lacking its
 * name or addresses is passed over and does not count as failed.
 */
#include "setup/AccountKeys.h"

namespace tesser {

std::vector<std::string> CreateAccountKeys(TTesserCrypto& engine, const std::vector<TBulkKeyRow>& rows,
                                           bool strong, TDateTime today,
                                           const std::function<void(const std::string&)>& on_row) {
  std::vector<std::string> failed;
  for (const TBulkKeyRow& row : rows) {
    if (row.Name.empty() || row.Addresses.empty()) continue;
    if (on_row) on_row(row.Name);
    if (!CreateUserKey(engine, row.Name, row.Addresses, strong ? 0 : 1, today)) failed.push_back(row.Name);
  }
  return failed;
}

}  // namespace tesser
