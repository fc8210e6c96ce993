/*
 * Works out the folder's path from the environment, tries to make it, and then examines whatever
 * lies at that path before handing it out. Creation and checks run on every call, so a folder left
 * by an earlier run must pass the same tests as a new one.
 */
#include "platform/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tesser {
namespace {

// An environment folder that is set, non-empty and absolute; a relative one would depend on the
// current folder.
std::optional<std::string> AbsoluteFolderFrom(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || value[0] != '/') return std::nullopt;
  std::string folder = value;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // A bare "/" becomes "", so the caller's suffix gives "/tessermail" and not "//tessermail".
  return folder == "/" ? "" : folder;
}

[[noreturn]] void Refuse(const std::string& folder, const std::string& why) {
  throw ERuntimeFolderError("Private runtime folder " + folder + " is refused: " + why);
}

}  // namespace

std::string PrivateRuntimeFolder() {
  std::string folder;
  if (const auto runtime = AbsoluteFolderFrom("XDG_RUNTIME_DIR")) {
    folder = *runtime + "/tessermail";
  } else {
    folder = AbsoluteFolderFrom("TMPDIR").value_or("/tmp") + "/tessermail-" + std::to_string(::geteuid());
  }
  // EEXIST passes because the checks below judge whatever already holds the name.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw ERuntimeFolderError("Cannot create private runtime folder " + folder + ": " + std::strerror(errno));

  struct stat st {};
  // lstat describes a link itself; stat would follow it and the link test could not succeed.
  if (::lstat(folder.c_str(), &st) != 0)
    throw ERuntimeFolderError("Cannot check private runtime folder " + folder + ": " + std::strerror(errno));
  if (S_ISLNK(st.st_mode)) Refuse(folder, "it is a symbolic link");
  if (!S_ISDIR(st.st_mode)) Refuse(folder, "it is not a folder");
  if (st.st_uid != ::geteuid()) Refuse(folder, "it is owned by user " + std::to_string(st.st_uid));
  // Mode 0750 leaves 050 under this mask and is refused; 0700 leaves 0.
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    Refuse(folder, std::string("it is open to group or others (mode ") + mode + ")");
  }
  return folder + "/";
}

}  // namespace tesser
