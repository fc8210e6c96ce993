/*
 * Creates the installation's folders for their owner alone and checks whether an existing program
 * folder is private. MakeLocations builds each chosen path from the top down, then adds the fixed
 * subfolders. The first failure ends it with ESetupError, and folders already made stay.
 * CheckInstallFolder changes nothing and is called separately.
 */
#include "setup/MakeLocations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "setup/SetupError.h"

namespace tesser {
namespace {

void MakeFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return;
  // errno is saved because stat may overwrite it. A folder already there counts as success, a file
  // of that name does not.
  const int error = errno;
  struct stat st {};
  if (error == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  throw ESetupError("Cannot create the folder " + folder + ": " + std::strerror(error));
}

// The folder with any missing folder above it (a chosen "~/Program Files/TesserMail 3" on a home without
// "Program Files").
void MakeFolderPath(const std::string& folder) {
  // Starting at 1 skips the root slash. "/home/a/T/" tries "/home", "/home/a" and "/home/a/T"; the
  // final call then finds the folder present and accepts it.
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    const std::string above = folder.substr(0, slash);
    struct stat st {};
    if (::stat(above.c_str(), &st) != 0) MakeFolder(above);
  }
  MakeFolder(folder);
}

}  // namespace

void CheckInstallFolder(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    throw ESetupError("Cannot look at " + folder + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(st.st_mode)) throw ESetupError(folder + " is not a folder");
  if (st.st_uid != ::geteuid()) throw ESetupError("The folder " + folder + " belongs to another user");
  // The octal mask covers group and others: 0700 passes, while 0750 leaves 050 and is refused.
  if ((st.st_mode & 077) != 0)
    throw ESetupError("The folder " + folder +
                      " is open to other users; make it private first (chmod 700) or choose another");
}

void MakeLocations(const TInstallSettings& settings) {
  MakeFolderPath(settings.Folder);
  MakeFolderPath(settings.DataFolder());
  MakeFolderPath(settings.SharedDataFolder());
  // "Temp" must precede "Temp/Desktop", as MakeFolder makes one level only.
  for (const char* sub : {"Messages", "Temp", "Temp/Desktop", "LOGS", "Utils", "Blocked", "PowerTables"})
    MakeFolder(settings.Folder + sub);
  if (settings.RunType == 2) MakeFolder(settings.Folder + "WSClient");
}

}  // namespace tesser
