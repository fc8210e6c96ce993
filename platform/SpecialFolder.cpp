#include "platform/SpecialFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/AsciiText.h"
#include "platform/PathNames.h"
#include "platform/Registry.h"

namespace tesser {
namespace {

// user-dirs.dirs is a few lines; anything longer is not read.
constexpr std::size_t kUserDirsCap = 64 * 1024;

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return WithoutTrailingSlash(home);
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return WithoutTrailingSlash(entry->pw_dir);
  return "/";
}

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::string XdgBase(const char* variable, const std::string& home, std::string_view fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return WithoutTrailingSlash(value);
  return JoinPath(home, fallback);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder of user-dirs.dirs ("XDG_DESKTOP_DIR="$HOME/Desktop""): absolute or below $HOME, else nothing.
std::optional<std::string> UserDir(const std::string& home, std::string_view name) {
  std::ifstream file(XdgBase("XDG_CONFIG_HOME", home, ".config") + "/user-dirs.dirs", std::ios::binary);
  if (!file) return std::nullopt;
  std::string text(kUserDirsCap + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > kUserDirsCap) return std::nullopt;

  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = TrimBlanks(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.starts_with(name) || line.size() == name.size() || line[name.size()] != '=') continue;
    line.remove_prefix(name.size() + 1);
    if (line.starts_with('"')) {
      line.remove_prefix(1);
      line = line.substr(0, line.find('"'));
    }
    std::string value;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value += line[i];
    }
    if (value == "$HOME" || value.starts_with("$HOME/")) value = home + value.substr(5);
    if (value.starts_with('/')) return WithoutTrailingSlash(value);
  }
  return std::nullopt;
}

// The first candidate that is an existing folder, else the home folder.
std::string FirstFolder(const std::string& home,
                        std::initializer_list<std::optional<std::string>> candidates) {
  for (const auto& candidate : candidates)
    if (candidate && IsFolder(*candidate)) return *candidate;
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
      return "/";
    case foDesktop:
    case foDesktopDirectory:
      return FirstFolder(home, {UserDir(home, "XDG_DESKTOP_DIR"), JoinPath(home, "Desktop")});
    case foPersonal:
      return FirstFolder(home, {UserDir(home, "XDG_DOCUMENTS_DIR"), JoinPath(home, "Documents")});
    case foTemplates:
      return FirstFolder(home, {UserDir(home, "XDG_TEMPLATES_DIR"), JoinPath(home, "Templates")});
    case foPrograms:
    case foStartMenu:
      return FirstFolder(home, {XdgBase("XDG_DATA_HOME", home, ".local/share") + "/applications"});
    case foStartup:
      return FirstFolder(home, {XdgBase("XDG_CONFIG_HOME", home, ".config") + "/autostart"});
    case foFonts:
      return FirstFolder(home, {XdgBase("XDG_DATA_HOME", home, ".local/share") + "/fonts"});
    default:
      return home;
  }
}

}  // namespace tesser
