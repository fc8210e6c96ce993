#pragma once
// The network installation's last step: a personal key pair for each account of the grid that has a
// name and addresses.
#include <functional>
#include <string>
#include <vector>

#include "manager/BulkKeys.h"

namespace tesser {

// CreateUserKey for each row with a name and addresses, Strong or else Extreme, telling on_row each name
// before its key is made. The names whose key was not made.
std::vector<std::string> CreateAccountKeys(TTesserCrypto& engine, const std::vector<TBulkKeyRow>& rows,
                                           bool strong, TDateTime today,
                                           const std::function<void(const std::string&)>& on_row);

}  // namespace tesser
