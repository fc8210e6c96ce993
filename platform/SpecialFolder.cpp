/*
 * Turns a folder kind into a path: the registry's answer comes first, then XDG and usual home
 * folders, then home itself. A registered path is returned without a check that it exists, whereas
 * the fallback candidates must be folders on disk.
 */
#include "platform/SpecialFolder.h"

#include <sys/stat.h>

#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/PathNames.h"
#include "platform/Registry.h"
#include "platform/XdgFolders.h"

namespace tesser {
namespace {

// stat follows symbolic links, so a link to a folder passes and a dangling one does not.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The first candidate that is an existing folder, else the home folder.
std::string FirstFolder(const std::string& home,
                        std::initializer_list<std::optional<std::string>> candidates) {
  for (const auto& candidate : candidates)
    if (candidate && IsFolder(*candidate)) return *candidate;
  // Home is handed back unchecked, so callers may still get a path that does not exist.
  return home;
}

const char* ShellFolderValue(TSHFolders folder) {
  switch (folder) {
    case foDesktop:
    case foDesktopDirectory:
      return "Desktop";
    case foPrograms:
      return "Programs";
    case foPersonal:
      return "Personal";
    case foFavorites:
      return "Favorites";
    case foStartup:
      return "Startup";
    case foRecent:
      return "Recent";
    case foSendto:
      return "SendTo";
    case foStartMenu:
      return "Start Menu";
    case foNetworkNeighborhood:
      return "NetHood";
    case foFonts:
      return "Fonts";
    case foTemplates:
      return "Templates";
    default:  // the computer, printers, network, recycle bin and controls have no folder of their own
      return nullptr;
  }
}

std::optional<std::string> RegisteredFolder(TSHFolders folder) {
  const char* value = ShellFolderValue(folder);
  if (value == nullptr) return std::nullopt;
  try {
    Registry reg(RootKey::HKEY_CURRENT_USER);
    // The key has to be open before its value is examined; a value of another type is passed over,
    // not converted.
    if (!reg.OpenKeyReadOnly(kShellFoldersKey) || reg.GetDataType(value) != RegDataType::rdString)
      return std::nullopt;
    const std::string path = FromStoredPath(reg.ReadString(value));
    if (!path.empty()) return WithoutTrailingSlash(path);
  } catch (const ESettingsFileError&) {
    // An unreadable registry names no folder; the system's own folders still serve.
  }
  return std::nullopt;
}

}  // namespace

std::string SpecialFolderPath(TSHFolders folder) {
  if (auto registered = RegisteredFolder(folder)) return *registered;
  const std::string home = HomeFolder();
  switch (folder) {
    case foMyComputer:
      // ShellFolderValue has no name for this kind, so the registry cannot override the root.
      return "/";
    case foDesktop:
    case foDesktopDirectory:
      // Order is preference: if XDG_DESKTOP_DIR names a missing folder, Desktop under home is
      // tried, then home.
      return FirstFolder(home, {XdgUserFolder("XDG_DESKTOP_DIR"), JoinPath(home, "Desktop")});
    case foPersonal:
      return FirstFolder(home, {XdgUserFolder("XDG_DOCUMENTS_DIR"), JoinPath(home, "Documents")});
    case foTemplates:
      return FirstFolder(home, {XdgUserFolder("XDG_TEMPLATES_DIR"), JoinPath(home, "Templates")});
    case foPrograms:
    case foStartMenu:
      return FirstFolder(home, {XdgDataHome() + "/applications"});
    case foStartup:
      return FirstFolder(home, {XdgConfigHome() + "/autostart"});
    case foFonts:
      return FirstFolder(home, {XdgDataHome() + "/fonts"});
    // Favorites, recent, send-to and network neighborhood land here when unregistered; printers,
    // controls, network and recycle bin do so every time.
    default:
      return home;
  }
}

}  // namespace tesser
