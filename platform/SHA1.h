#pragma once
// Standard SHA-1 (FIPS 180) of a buffer.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tesser {

using TSHA1Digest = std::array<std::uint8_t, 20>;

TSHA1Digest ComputeSHA1(std::span<const std::uint8_t> data);
TSHA1Digest ComputeSHA1(std::string_view data);

}  // namespace tesser
