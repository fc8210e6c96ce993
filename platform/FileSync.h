#pragma once
// Small durable-file steps shared by every writer of spool, settings, store and log files.
//
// Failure contract: SyncFolder is best effort and never raises (a rename is atomic already; the flush
// only makes it survive a power cut). AppendPrivateText never raises and returns false when the file
// cannot be opened or written.
#include <string>
#include <string_view>

namespace tesser {

// fsync on the folder, so that a name just created or renamed in it is on disk.
void SyncFolder(const std::string& folder);

// Appends text with one write() (the rare short write finished by a loop), so lines of other writers never
// cut into it; a new file is made readable by the user alone (logs hold the user's mail traffic).
bool AppendPrivateText(const std::string& path, std::string_view text);

}  // namespace tesser
