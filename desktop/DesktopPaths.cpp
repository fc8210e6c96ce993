/*
 * Works out the folders and files the desktop program uses, from the registry, the environment and
 * the disk. LoadDirStrings gathers them, starting from the install folder on which most of the
 * others depend. The working folder is created if needed and then checked for ownership and rights
 * before its path is handed out.
 */
#include "desktop/DesktopPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "desktop/DesktopStrings.h"
#include "platform/PathNames.h"
#include "platform/PrivateFolder.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/SpecialFolder.h"

namespace tesser {
namespace {

// A missing key, a missing value and a value of another type all give an empty string, which the
// callers take as the sign to use their default.
std::string CurrentVersionString(const char* name) {
  Registry reg(RootKey::HKEY_CURRENT_USER);
  if (!reg.OpenKeyReadOnly(kCurrentVersionKey) || reg.GetDataType(name) != RegDataType::rdString) return {};
  return reg.ReadString(name);
}

// Refuses a folder that anyone but this user could read, or that is not really a folder.
void CheckPrivate(const std::string& folder) {
  // Without the final "/": lstat would follow a link to the folder it names.
  const std::string path = folder.substr(0, folder.find_last_not_of('/') + 1);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    throw EWorkFolderError("The working folder " + folder + " cannot be used: " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) throw EWorkFolderError("The working folder " + folder + " is not a folder");
  if (st.st_uid != ::geteuid())
    throw EWorkFolderError("The working folder " + folder + " belongs to another user");
  // 077 masks the rights of group and others: 0700 leaves 0 and passes, while 0750 leaves 050 and
  // is refused.
  if ((st.st_mode & 077) != 0)
    throw EWorkFolderError("The working folder " + folder + " is open to other users");
}

std::string CacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is ignored, as it would depend on the current folder.
  if (cache != nullptr && cache[0] == '/') return cache;
  const char* home = std::getenv("HOME");
  return JoinPath(home != nullptr ? home : "", ".cache");
}

}  // namespace

std::string DesktopInstallFolder() {
  const std::string folder = CurrentVersionString("InstallDir");
  return folder.empty() ? ProgramFolder() : JoinPath(folder, "");
}

std::string DesktopVersion() {
  const std::string version = CurrentVersionString("Version");
  return version.empty() ? kDesktopVersion : version;
}

std::string PrivateWorkFolder(const std::string& install_folder) {
  std::string folder = JoinPath(install_folder, "Temp/Desktop/" + std::to_string(::geteuid()) + "/");
  // A returned error code counts as true, so this branch means the folder could not be made. Only
  // that leads to the cache folder; a folder that fails CheckPrivate raises instead of falling
  // back.
  if (CreatePrivateFolders(folder)) {
    folder = JoinPath(CacheFolder(), "tessermail/desktop/");
    if (const std::error_code error = CreatePrivateFolders(folder))
      throw EWorkFolderError("The working folder " + folder + " cannot be made: " + error.message());
  }
  CheckPrivate(folder);
  return folder;
}

TDirStrings LoadDirStrings() {
  TDirStrings dirs;
  dirs.InstallDir = DesktopInstallFolder();
  dirs.Version = DesktopVersion();
  // Needs InstallDir, set above. This step may create folders and raises when none is acceptable.
  dirs.WorkDir = PrivateWorkFolder(dirs.InstallDir);
  dirs.IniFile = ResolveExisting(dirs.InstallDir, "WS.INI");
  dirs.HelpFile = JoinPath(dirs.InstallDir, "Desktop.hlp");
  dirs.LocalListsFile = ResolveExisting(dirs.InstallDir, "loc.ini");
  dirs.DesktopDir = SpecialFolderPath(foDesktop);
  return dirs;
}

std::string DefaultArchiveName(const std::string& folder, const std::string& stem,
                               const std::string& extension) {
  for (unsigned long long n = 1;; ++n) {
    const std::string name = stem + std::to_string(n);
    struct stat st {};
    // lstat sees a link itself, so a dangling one still occupies its name. Any failure of lstat
    // ends the search, and the name comes back without the extension.
    if (::lstat(JoinPath(folder, name + extension).c_str(), &st) != 0) return name;
  }
}

}  // namespace tesser
