#pragma once
// The user's private folder for run-time files: the lock files and sockets by which the suite's programs
// find each other. It is $XDG_RUNTIME_DIR/tessermail/ when XDG_RUNTIME_DIR names an absolute folder, else
// ($TMPDIR or /tmp)/tessermail-<uid>/. A folder that others could reach is a place to plant a trap, so it
// must be a real folder (not a link) of this user with no rights for group or others.
#include <string>

#include "platform/Exception.h"

namespace tesser {

// The folder is missing and cannot be made, or it is refused; the text names the folder and why.
TM_DECLARE_EXCEPTION(ERuntimeFolderError, Exception);

// The folder, ending in "/", made (mode 0700) when missing. Raises ERuntimeFolderError.
std::string PrivateRuntimeFolder();

}  // namespace tesser
