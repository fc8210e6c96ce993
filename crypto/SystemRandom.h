#pragma once
// Bytes from the operating system's random source.
#include <cstdint>
#include <span>

namespace tesser {

// Fills out completely; raises ERandomGenFailure when the source fails.
void SystemRandomBytes(std::span<std::uint8_t> out);

}  // namespace tesser
