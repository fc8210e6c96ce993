/*
 * Takes the installation folder from the registry, falls back to the running program's folder, and
 * builds the settings file path from it.
 */
#include "platform/ProgramFolder.h"

#include <filesystem>
#include <system_error>

#include "platform/PathNames.h"
#include "platform/Registry.h"

namespace tesser {

std::string ExecutableFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return JoinPath(exe.parent_path().string(), "");
}

std::string ProgramFolder() {
  Registry reg(RootKey::HKEY_CURRENT_USER);
  // The type is tested first because ReadString raises on a value that is not a string.
  if (reg.OpenKeyReadOnly(kCurrentVersionKey) && reg.GetDataType("exePath") == RegDataType::rdString) {
    const std::string folder = reg.ReadString("exePath");
    if (!folder.empty()) return JoinPath(folder, "");
  }
  return ExecutableFolder();
}

std::string SettingsFilePath() { return ResolveExisting(ProgramFolder(), "WS.INI"); }

}  // namespace tesser
