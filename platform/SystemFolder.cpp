/*
 * Builds the folder path anew from the environment on each call, so a changed variable takes
 * effect at the next call.
 */
#include "platform/SystemFolder.h"

#include <cstdlib>

#include "platform/PathNames.h"
#include "platform/XdgFolders.h"

namespace tesser {

std::string SystemFolder() {
  const char* chosen = std::getenv("TESSERMAIL_SYSTEM_DIR");
  const std::string folder =
      chosen != nullptr && chosen[0] != '\0' ? FromStoredPath(chosen) : JoinPath(XdgDataHome(), "tessermail/system");
  // The root already ends in its slash.
  return WithoutTrailingSlash(folder) == "/" ? "/" : WithoutTrailingSlash(folder) + "/";
}

}  // namespace tesser
