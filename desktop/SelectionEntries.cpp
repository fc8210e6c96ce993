/*
 * Pairs each selected file with its name relative to a base folder. One file outside the folder,
 * or with an empty, "." or ".." part in its name, makes the whole call throw; a repeated path is
 * kept once, at its first place.
 */
#include "desktop/SelectionEntries.h"

#include <set>
#include <string_view>

namespace tesser {
namespace {

bool SafeRelativeName(std::string_view name) {
  if (name.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

std::vector<TSelectionEntry> SelectionEntries(const std::string& base_folder,
                                              const std::vector<std::string>& files) {
  // Ends in exactly one slash, so the folder "/a" does not match "/ab/c", and "/" stays "/".
  std::string prefix = base_folder;
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  prefix += '/';
  std::vector<TSelectionEntry> entries;
  std::set<std::string> seen;
  for (const std::string& file : files) {
    const std::string_view name = std::string_view(file).substr(file.starts_with(prefix) ? prefix.size() : 0);
    if (!file.starts_with(prefix) || !SafeRelativeName(name))
      throw ESelectionError("The file " + file + " is not in the folder " + base_folder);
    if (!seen.insert(file).second) continue;
    entries.push_back({file, std::string(name)});
  }
  return entries;
}

}  // namespace tesser
