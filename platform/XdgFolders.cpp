/*
 * Finds the home folder, the XDG base folders and the user folders from the environment, the
 * password database and user-dirs.dirs. The base folders fall back to places under HomeFolder, and
 * the user folders are read from a file below XdgConfigHome, so a change to HomeFolder reaches all
 * of them. Nothing is cached: each call reads its sources again.
 */
#include "platform/XdgFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/AsciiText.h"
#include "platform/PathNames.h"

namespace tesser {
namespace {

// user-dirs.dirs is a few lines; anything longer is not read.
constexpr std::size_t kUserDirsCap = 64 * 1024;

constexpr const char* kUserFolderNames[] = {
    "XDG_DESKTOP_DIR",     "XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR", "XDG_MUSIC_DIR",
    "XDG_PICTURES_DIR",    "XDG_PUBLICSHARE_DIR", "XDG_TEMPLATES_DIR", "XDG_VIDEOS_DIR",
};

std::optional<std::string> ReadUserDirs() {
  std::ifstream file(XdgConfigHome() + "/user-dirs.dirs", std::ios::binary);
  if (!file) return std::nullopt;
  // One byte more than the cap is asked for, so that a file of 65537 bytes or more shows itself
  // and is refused whole, while one of exactly 65536 is kept.
  std::string text(kUserDirsCap + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > kUserDirsCap) return std::nullopt;
  return text;
}

// The value of one line "NAME="$HOME/Folder"" of user-dirs.dirs, when it is absolute after $HOME.
std::optional<std::string> UserDirValue(std::string_view text, std::string_view name, const std::string& home) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, end));
    // Without a final newline, end is npos and end + 1 would wrap to 0, so the rest is dropped
    // explicitly to end the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The "=" must follow the name directly, so a longer name that begins with this one does not
    // match, nor does a commented line.
    if (!line.starts_with(name) || line.size() == name.size() || line[name.size()] != '=') continue;
    line.remove_prefix(name.size() + 1);
    if (line.starts_with('"')) {
      line.remove_prefix(1);
      line = line.substr(0, line.find('"'));
    }
    std::string value;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // A backslash is dropped and the character after it kept as it is; a lone one at the end
      // stays.
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value += line[i];
    }
    // "$HOME" is 5 characters, so with home "/home/u" the value "$HOME/Music" becomes
    // "/home/u/Music". "$HOMEX" is left alone.
    if (value == "$HOME" || value.starts_with("$HOME/")) value = home + value.substr(5);
    // A value that is still not absolute is passed over, and a later line with the same name may
    // supply one.
    if (value.starts_with('/')) return WithoutTrailingSlash(value);
  }
  return std::nullopt;
}

}  // namespace

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // A relative HOME counts as unset, since its meaning would change with the current folder.
  if (home != nullptr && home[0] == '/') return WithoutTrailingSlash(home);
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return WithoutTrailingSlash(entry->pw_dir);
  return "/";
}

std::string XdgBaseFolder(const char* variable, std::string_view fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return WithoutTrailingSlash(value);
  return JoinPath(HomeFolder(), fallback);
}

std::string XdgDataHome() { return XdgBaseFolder("XDG_DATA_HOME", ".local/share"); }
std::string XdgConfigHome() { return XdgBaseFolder("XDG_CONFIG_HOME", ".config"); }

// A file that cannot be read and a name it lacks give the same empty result.
std::optional<std::string> XdgUserFolder(std::string_view name) {
  const auto text = ReadUserDirs();
  if (!text) return std::nullopt;
  return UserDirValue(*text, name, HomeFolder());
}

std::vector<std::string> XdgFolders() {
  std::vector<std::string> folders = {XdgDataHome(), XdgConfigHome(), XdgBaseFolder("XDG_CACHE_HOME", ".cache"),
                                      XdgBaseFolder("XDG_STATE_HOME", ".local/state")};
  // The file is read once for all the names; without it the list holds just the four base folders.
  // Repeats are kept, for instance when a user folder is set to "$HOME/.config".
  if (const auto text = ReadUserDirs()) {
    const std::string home = HomeFolder();
    for (const char* name : kUserFolderNames)
      if (auto folder = UserDirValue(*text, name, home)) folders.push_back(std::move(*folder));
  }
  return folders;
}

}  // namespace tesser
