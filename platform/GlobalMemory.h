#pragma once
// Movable memory blocks as data objects hand them over: one side allocates, the other frees, possibly
// from another library's code. The blocks come from malloc, which every library of the process shares.
#include <cstddef>

namespace tesser {

struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

// A block of size bytes, zero-filled; nullptr when memory is short.
HGLOBAL GlobalAlloc(std::size_t size) noexcept;
// The block's bytes (nullptr for a null handle) and their number.
void* GlobalLock(HGLOBAL block) noexcept;
std::size_t GlobalSize(HGLOBAL block) noexcept;
void GlobalFree(HGLOBAL block) noexcept;

}  // namespace tesser
