#pragma once
// CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320), computed by zlib's crc32.
#include <array>
#include <cstdint>
#include <span>

namespace tesser {

// The 256-entry table, built at compile time.
const std::array<std::uint32_t, 256>& CRCTable();

// The same as register := table[(register xor b) and 0xFF] xor (register shr 8) for each byte, from any
// register value. Works on the raw register: start with 0xFFFFFFFF, update as often as needed, take NOT
// register as the CRC.
void CRC32Update(std::uint32_t& reg, std::span<const std::uint8_t> data);

class TMessageDigest {
 public:
  virtual ~TMessageDigest() = default;
  virtual std::uint32_t Digest() const = 0;
  virtual void Update(std::uint32_t& reg, std::int32_t count, const void* data) const = 0;
};

class TCRC32 : public TMessageDigest {
 public:
  // The buffer that Digest covers.
  std::int32_t DataLength = 0;
  const void* Data = nullptr;

  std::uint32_t Digest() const override;
  // A count of 0 or less changes nothing.
  void Update(std::uint32_t& reg, std::int32_t count, const void* data) const override;
};

}  // namespace tesser
