#pragma once
// What a dialog of the desktop acts on: the paths of a command line, or the file viewer's selection (or
// all of its items), which the main window hands over as calls into its viewer. Nothing here fails.
#include <functional>
#include <string>
#include <vector>

#include "desktop/DesktopFileSet.h"
#include "desktop/ViewerItem.h"
#include "desktop/ViewerPaths.h"

namespace tesser {

struct TSelectionSource {
  bool CommandLine = false;
  std::vector<std::string> Paths;  // the command line's, each one found

  // The viewer's collectors; all_files: every item, else the selection.
  std::function<std::vector<TEncryptJob>(bool all_files, bool extract_first)> CollectEncryptJobs;
  std::function<std::vector<TExtractJob>(bool all_files)> CollectExtractJobs;
  std::function<TFileList(bool all_files)> CollectSelectedPaths;
  // Takes the items gone from the disk out of the viewer.
  std::function<void(bool all_files)> RemoveFromViewer;
};

}  // namespace tesser
