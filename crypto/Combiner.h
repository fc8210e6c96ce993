#pragma once
// The stream cipher over a keyed mixture generator. The plaintext is cut into 256-byte chunks; each
// chunk is XORed with keystream bytes and its bytes are exchanged in pairs by a generator-shuffled
// swap table; the running CRC-32 of the plaintext decides how many keystream bytes are skipped after
// each chunk. Every operation returns the plaintext's CRC-32; the ciphertext is exactly as long as the
// plaintext.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "crypto/CRC32.h"
#include "crypto/CryptoErrors.h"
#include "crypto/Key.h"
#include "crypto/MixGen.h"
#include "crypto/SwapTabl.h"
#include "platform/Stream.h"

namespace tesser {

TM_DECLARE_EXCEPTION(ECombinerNoMemory, ECombiner);
TM_DECLARE_EXCEPTION(ECombinerStreamFault, ECombiner);

class TCombiner {
 public:
  static constexpr int ChunkSize = 256;
  static constexpr std::int32_t DefaultBufferSize = 4096;
  static constexpr std::int32_t MaxBufferSize = 1 << 20;
  static constexpr std::uint8_t DefaultSkipMask = 15;

  // Draws its swap table from the generator at once (one shuffle).
  explicit TCombiner(TS3MixtureGenerator& generator);
  TCombiner(const TCombiner&) = delete;
  TCombiner& operator=(const TCombiner&) = delete;

  // gByte: keystream bytes from GetByte; gBit: the low byte of GetBits (8).
  TGranularity Granularity = gByte;
  // Fired after each block that a stream operation writes.
  std::function<void(TCombiner& sender)> OnProgress;

  // The swap table is renewed every buffer-size bytes, and streams are processed in blocks of this many
  // bytes (read and written several blocks at a time; OnProgress still fires once per block).
  std::int32_t BufferSize() const { return buffer_size_; }
  // ((v - 1) div 256 + 1) x 256. The value comes from a recipient's key: a result outside
  // 256..1,048,576 raises ECombiner and keeps the buffer size.
  void SetBufferSize(std::int32_t v);
  std::uint8_t SkipMask() const { return skip_mask_; }
  // 0 gives the default 15.
  void SetSkipMask(std::uint8_t mask);

  // One chunk of 1..256 bytes in place, continuing the CRC register.
  void EncryptBlock(std::uint32_t& reg, std::span<std::uint8_t> chunk);
  void DecryptBlock(std::uint32_t& reg, std::span<std::uint8_t> chunk);

  std::uint32_t EncryptBuffer(std::span<std::uint8_t> buffer);
  std::uint32_t DecryptBuffer(std::span<std::uint8_t> buffer);
  // From the source's position to its end; as much is written to the destination.
  std::uint32_t EncryptStream(Stream& destination, Stream& source);
  std::uint32_t DecryptStream(Stream& destination, Stream& source);
  // destination := the source processed.
  std::uint32_t EncryptString(std::string& destination, std::string_view source);
  std::uint32_t DecryptString(std::string& destination, std::string_view source);

 private:
  enum class Direction { Encrypt, Decrypt };

  void ProcessChunk(Direction direction, std::uint32_t& reg, std::span<std::uint8_t> chunk);
  // Chunks at offsets 0, 256, ... from the block's start; the combiner's table is shuffled before every
  // full chunk at a multiple of the buffer size; a short final chunk brings its own table.
  void ProcessBlock(Direction direction, std::uint32_t& reg, std::span<std::uint8_t> block);
  std::uint32_t ProcessStream(Direction direction, Stream& destination, Stream& source);
  // The chunk's key bytes, in batches unless a subclass of the generator makes its own draws.
  void KeyStream(std::span<std::uint8_t> key);

  TS3MixtureGenerator& generator_;
  bool batches_;
  TCRC32 crc_;
  TSwapTable table_;
  std::int32_t buffer_size_ = DefaultBufferSize;
  std::uint8_t skip_mask_ = DefaultSkipMask;
};

}  // namespace tesser
