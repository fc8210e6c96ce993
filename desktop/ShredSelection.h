#pragma once
// The shred of a selection: the command line's paths (folders expanded) or the viewer's selection (or all
// of its items, which then leave the viewer) overwritten and deleted, and the folders left empty removed.
// A file that cannot be shredded (a special file, no permission) is reported once at the end; nothing
// here raises.
#include "desktop/DesktopMessages.h"
#include "desktop/SelectionSource.h"

namespace tesser {

inline constexpr char kShredFailed[] = "One or more of the files could not be shredded";

// True when every file was shredded; else kShredFailed was shown as an error.
bool ShredSelection(bool all_files, const TSelectionSource& source, int passes, IDesktopMessages& messages);

}  // namespace tesser
