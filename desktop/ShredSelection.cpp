/*
 * Builds one list of files and folders from the command line or the viewer, shreds the files, then
 * removes the folders. That order matters because a folder can be removed only once it is empty.
 */
#include "desktop/ShredSelection.h"

#include "desktop/Shredding.h"
#include "desktop/Wiper.h"

namespace tesser {

bool ShredSelection(bool all_files, const TSelectionSource& source, int passes, IDesktopMessages& messages) {
  TFileList list;
  if (source.CommandLine) {
    list = ExpandFileList(source.Paths);
  } else {
    if (source.CollectSelectedPaths) list = source.CollectSelectedPaths(all_files);
    if (source.RemoveFromViewer) source.RemoveFromViewer(all_files);
  }
  const bool shredded = ShredFiles(list.Files, passes);
  RemoveFolders(list.Folders);
  if (!shredded) messages.ShowError(kShredFailed);
  return shredded;
}

}  // namespace tesser
