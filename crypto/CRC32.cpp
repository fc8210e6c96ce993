#include "crypto/CRC32.h"

#include <zlib.h>

namespace tesser {
namespace {

constexpr std::array<std::uint32_t, 256> BuildTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kTable = BuildTable();
static_assert(kTable[1] == 0x77073096u && kTable[128] == 0xEDB88320u);

}  // namespace

const std::array<std::uint32_t, 256>& CRCTable() { return kTable; }

// zlib's crc32 takes and returns the finished CRC (NOT register), the same polynomial and table; its
// slicing code is about ten times as fast as a lookup per byte.
void CRC32Update(std::uint32_t& reg, std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  reg = ~static_cast<std::uint32_t>(crc32_z(~reg & 0xFFFFFFFFu, data.data(), data.size()));
}

std::uint32_t TCRC32::Digest() const {
  std::uint32_t reg = 0xFFFFFFFFu;
  Update(reg, DataLength, Data);
  return ~reg;
}

void TCRC32::Update(std::uint32_t& reg, std::int32_t count, const void* data) const {
  if (count <= 0) return;
  CRC32Update(reg, {static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(count)});
}

}  // namespace tesser
