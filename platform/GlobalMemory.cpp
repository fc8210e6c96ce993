/*
 * Hands out zeroed blocks whose handle points at a size header, with the caller's bytes right
 * behind it.
 */
#include "platform/GlobalMemory.h"

#include <cstdlib>

namespace tesser {

// The header before the bytes.
struct GlobalBlock {
  std::size_t size;
};

HGLOBAL GlobalAlloc(std::size_t size) noexcept {
  // Otherwise the sum below could wrap round to a small allocation.
  if (size > static_cast<std::size_t>(-1) - sizeof(GlobalBlock)) return nullptr;
  auto* block = static_cast<GlobalBlock*>(std::calloc(1, sizeof(GlobalBlock) + size));
  if (block != nullptr) block->size = size;
  return block;
}

// Adding 1 steps over one whole header.
void* GlobalLock(HGLOBAL block) noexcept { return block != nullptr ? block + 1 : nullptr; }

std::size_t GlobalSize(HGLOBAL block) noexcept { return block != nullptr ? block->size : 0; }

void GlobalFree(HGLOBAL block) noexcept { std::free(block); }

}  // namespace tesser
