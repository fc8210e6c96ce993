#pragma once
// One extraction job carried out by the archive reader of its kind: the one place that maps a viewer
// item's kind to its extraction, for the extraction dialog and the viewer's own extractions alike.
#include <string>

#include "desktop/DesktopFileSet.h"
#include "desktop/ViewerItem.h"

namespace tesser {

// Extracts the job's entries (all of them with all_entries) into folder, sub-folders restored with
// restore. Fails as the file set's extraction of that kind does; a kind that is no archive extracts
// nothing and gives True.
bool ExtractArchiveJob(TDesktopFileSet& file_set, const TExtractJob& job, bool all_entries, bool restore,
                       const std::string& folder);

}  // namespace tesser
