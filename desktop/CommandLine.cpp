/*
 * Turns the program's arguments into a verb and a list of absolute paths. ParseCommandLine takes
 * the verb from item 1 alone and sends the remaining items through ResolveItem, which resolves the
 * folder part first and then looks for the name in it, falling back to FirstMatch for wildcards.
 * An item that resolves to nothing is dropped without an error, so Paths can be shorter than the
 * input or empty.
 */
#include "desktop/CommandLine.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "desktop/WildcardName.h"
#include "platform/PathNames.h"

namespace tesser {
namespace {

constexpr std::array<std::pair<std::string_view, TDesktopVerb>, 6> kVerbs{{
    {"ENC", TDesktopVerb::Encrypt},
    {"RET", TDesktopVerb::Extract},
    {"SHD", TDesktopVerb::Shred},
    {"FLX", TDesktopVerb::Sign},
    {"CKX", TDesktopVerb::Verify},
    {"FTP", TDesktopVerb::FTP},
}};

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow a final link, so a link whose target is gone still counts as found.
  return ::lstat(path.c_str(), &st) == 0;
}

// The folder with links and "." or ".." resolved, so that the path names what the kernel would open.
std::optional<std::string> RealFolder(const std::string& folder) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::optional<std::string> FirstMatch(const std::string& folder, const std::string& pattern) {
  std::unique_ptr<DIR, CloseDir> listing(::opendir(folder.c_str()));
  if (!listing) return std::nullopt;
  std::optional<std::string> first;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    // Without this, "*" could match "." and hand back the folder itself.
    if (name == "." || name == "..") continue;
    // readdir gives no particular order, so the smallest name so far is kept. It is copied because
    // the entry's buffer may be reused by the next readdir.
    if (MatchesWildcard(name, pattern) && (!first || name < *first)) first = std::string(name);
  }
  return first;
}

std::optional<std::string> ResolveItem(const std::string& item, const std::string& current_folder) {
  if (item.empty()) return std::nullopt;
  std::string path = item.front() == '/' ? item : JoinPath(current_folder, item);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  const std::string name = path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {  // a folder named by its place: "/", ".", ".."
    return RealFolder(path);
  }
  // For "/etc" the slash is at 0 and the folder part would be empty, hence the explicit root.
  const auto folder = RealFolder(slash == 0 ? "/" : path.substr(0, slash));
  if (!folder) return std::nullopt;
  const std::string joined = JoinPath(*folder, name);
  // The literal name is tried before the pattern, so a file really called "a*b" wins over its
  // matches.
  if (Exists(joined)) return joined;
  if (!HasWildcard(name)) return std::nullopt;
  const auto match = FirstMatch(*folder, name);
  if (!match) return std::nullopt;
  return JoinPath(*folder, *match);
}

}  // namespace

std::optional<TDesktopVerb> DesktopVerbOf(std::string_view word) {
  for (const auto& [text, verb] : kVerbs)
    if (word == text) return verb;
  return std::nullopt;
}

TDesktopCommand ParseCommandLine(const std::vector<std::string>& items, const std::string& current_folder) {
  TDesktopCommand command;
  std::size_t first = 1;
  if (items.size() > 1) {
    if (const auto verb = DesktopVerbOf(items[1])) {
      command.Verb = *verb;
      first = 2;
    }
  }
  for (std::size_t i = first; i < items.size(); ++i) {
    // A file named like a verb can still be given as "./ENC", which does not compare equal.
    if (DesktopVerbOf(items[i])) continue;
    if (auto path = ResolveItem(items[i], current_folder)) command.Paths.push_back(std::move(*path));
  }
  return command;
}

}  // namespace tesser
