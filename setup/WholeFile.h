#pragma once
// Files the set-up program writes for the desktop to read (menu entries, the file-type package): written
// whole under a hidden name in the same folder, flushed, then renamed over the file, so a reader never
// sees half a file. Never raises.
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tesser {

// False, and nothing is left behind, when the folder is missing or not writable or a step fails.
bool WriteWholeFile(const std::string& path, std::string_view text, mode_t mode = 0644);

// Copies the file to target in the same way, with the source's permission bits; false, and nothing left
// behind, on any failure.
bool CopyWholeFile(const std::string& source, const std::string& target);

}  // namespace tesser
