#pragma once
// The dropped-files block: the paths of a selection, each as UTF-8 bytes ended by a NUL, the list ended by
// an empty one ("/a\0/b c\0\0"). It is read by index, the length first, and never past the block's end:
// a path whose NUL the block does not hold is not part of the list.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/GlobalMemory.h"

namespace tesser {

using HDROP = HGLOBAL;

// The index that asks DragQueryFile for the number of paths.
inline constexpr std::uint32_t kDropFilesCount = 0xFFFFFFFF;

// A new block of the paths; nullptr when a path is empty or holds a NUL (the block cannot carry it) or
// memory is short. The receiver frees it with GlobalFree (or ReleaseStgMedium).
HDROP MakeDropFiles(const std::vector<std::string>& paths) noexcept;

// index kDropFilesCount: the number of paths. A buffer of null: the length of path index in bytes, without
// its NUL. Else the path, cut to size - 1 bytes and ended by a NUL, and the number of bytes copied. 0 for
// an index past the list (and nothing written but the NUL when size is at least 1).
std::uint32_t DragQueryFile(HDROP drop, std::uint32_t index, char* buffer, std::uint32_t size) noexcept;

// Every path of the block, each read as DragQueryFile reads it.
std::vector<std::string> DroppedPaths(HDROP drop);

}  // namespace tesser
