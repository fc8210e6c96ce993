#pragma once
// Folders that hold one user's settings, keys or mail: made with mode 0700 whatever the umask, so that
// no other user can list or read what goes into them.
#include <string>
#include <system_error>

namespace tesser {

// Makes the folder and any missing parents, each new one 0700; folders that exist are left as they are.
// Returns the error of the first level that could not be made (a file in the way gives ENOTDIR).
std::error_code CreatePrivateFolders(const std::string& path);

}  // namespace tesser
