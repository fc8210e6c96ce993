#pragma once
// The installation's folders: the check that an existing program folder is private, and the folders a new
// installation needs.
#include <string>

#include "setup/InstallSettings.h"

namespace tesser {

// Nothing when the folder does not exist yet. Raises ESetupError when it exists but is not a folder, is
// not the caller's, or is open to group or others: the keys and the users file will live in it.
void CheckInstallFolder(const std::string& folder);

// Creates, only when missing, the program folder, the personal and the shared data folder (with the
// folders above them that are missing) and, one level each, below the program folder "Messages", "Temp", "Temp/Desktop", "LOGS", "Utils", "Blocked",
// "PowerTables" and, for RunType 2, "WSClient", each with mode 0700. Raises ESetupError naming the first folder that cannot be created.
void MakeLocations(const TInstallSettings& settings);

}  // namespace tesser
