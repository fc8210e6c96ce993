#pragma once
// The user's home and the XDG base and user folders, as the freedesktop conventions name them. One
// reading for every program (the shell's special folders, the system folder, autostart entries, and the
// uninstall's list of folders it must never empty). Never raises.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

// $HOME when it is an absolute path, else the password database's home, else "/". No trailing "/".
std::string HomeFolder();

// The base folder the variable names when it holds an absolute path, else home + fallback.
// No trailing "/". XdgDataHome: XDG_DATA_HOME or ~/.local/share; XdgConfigHome: XDG_CONFIG_HOME or
// ~/.config.
std::string XdgBaseFolder(const char* variable, std::string_view fallback);
std::string XdgDataHome();
std::string XdgConfigHome();

// A folder of $XDG_CONFIG_HOME/user-dirs.dirs ("XDG_DESKTOP_DIR" and so on) when the file names it as an
// absolute path or one below $HOME; nothing otherwise.
std::optional<std::string> XdgUserFolder(std::string_view name);

// Every XDG base folder (data, config, cache, state) and every user folder that user-dirs.dirs names.
std::vector<std::string> XdgFolders();

}  // namespace tesser
