#pragma once
// The entry names of a selection: each file's path below the selection's base folder. Paths compare by
// whole components and with case, so /a/bc is not below /a/b; a name with an empty, "." or ".." part
// would leave its folder when extracted and is refused.
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace tesser {

TM_DECLARE_EXCEPTION(ESelectionError, Exception);

struct TSelectionEntry {
  std::string Path;
  std::string Name;
};

// One entry per distinct path, in the order given (a path listed twice goes in once). Raises
// ESelectionError naming the first file that is not below the base. An empty base is the root.
std::vector<TSelectionEntry> SelectionEntries(const std::string& base_folder,
                                              const std::vector<std::string>& files);

}  // namespace tesser
