/*
 * Walks a registry key and its subkeys depth first, collecting the paths of string values that
 * contain the search text.
 */
#include "manager/RegValueSearch.h"

#include <vector>

#include "manager/MailClientRecord.h"

namespace tesser {

// The path needs its trailing backslash, since names are appended directly: "Software\" and
// "Server" give "Software\Server". A key that cannot be opened ends only its own branch.
void FindRegValues(Registry& registry, const std::string& path, TRegPathList& list, std::string_view search,
                   bool with_value_name) {
  if (!registry.OpenKeyReadOnly("\\" + TrimRegPath(path))) return;
  for (const std::string& name : registry.GetValueNames()) {
    if (registry.GetDataType(name) != RegDataType::rdString) continue;
    if (registry.ReadString(name).find(search) == std::string::npos) continue;
    list.insert(with_value_name ? path + name : path);
  }
  // The subkeys are listed before the walk reopens other keys.
  const std::vector<std::string> subkeys = registry.GetKeyNames();
  for (const std::string& subkey : subkeys)
    FindRegValues(registry, path + subkey + "\\", list, search, with_value_name);
}

}  // namespace tesser
