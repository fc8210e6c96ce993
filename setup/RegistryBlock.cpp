/*
 * Writes a block's values one by one; an ESettingsFileError midway becomes false, and nothing here
 * undoes the values already written.
 */
#include "setup/RegistryBlock.h"

namespace tesser {

bool WriteRegistryBlock(RootKey root, std::string_view key, const std::vector<TRegistryValue>& values) {
  try {
    Registry registry(root);
    if (!registry.OpenKey(key, true)) return false;
    for (const TRegistryValue& value : values) registry.WriteString(value.Name, value.Data);
    return true;
  } catch (const ESettingsFileError&) {
    return false;
  }
}

}  // namespace tesser
