#pragma once
// A group of registry values that set-up writes under one key. Never raises: a registry error skips the
// rest of the block's values, and set-up goes on.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace tesser {

struct TRegistryValue {
  std::string Name;  // "" for the default value
  std::string Data;
};

// Opens (creating when missing) key below root and writes the values in order; false when an error
// stopped it.
bool WriteRegistryBlock(RootKey root, std::string_view key, const std::vector<TRegistryValue>& values);

}  // namespace tesser
