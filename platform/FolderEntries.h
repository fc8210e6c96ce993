#pragma once
// The entry names of a folder opened by descriptor, for walks that go on relative to that descriptor
// (openat, unlinkat) so that no link swapped in along the way leads them elsewhere. Never raises.
#include <string>
#include <vector>

namespace tesser {

// Names in byte order, "." and ".." left out; empty when the folder cannot be read. The descriptor stays
// the caller's.
std::vector<std::string> FolderEntryNames(int folder_fd);
// The same for a folder named by its path.
std::vector<std::string> FolderEntryNames(const std::string& folder);

}  // namespace tesser
