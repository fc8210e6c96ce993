#include "crypto/Combiner.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace tesser {
namespace {

// Bytes read and written at a time by the stream operations: whole blocks, about this many.
constexpr std::size_t kStreamPiece = 64 * 1024;

}  // namespace

TCombiner::TCombiner(TS3MixtureGenerator& generator)
    : generator_(generator),
      batches_(typeid(generator) == typeid(TS3MixtureGenerator)),
      table_(ChunkSize, generator) {}

void TCombiner::SetBufferSize(std::int32_t v) {
  // Truncating division, as the stored block sizes were made with it: 0 gives 256.
  const std::int64_t size = ((std::int64_t{v} - 1) / ChunkSize + 1) * ChunkSize;
  if (size < ChunkSize || size > MaxBufferSize) throw ECombiner("Invalid buffer size: " + std::to_string(v));
  buffer_size_ = static_cast<std::int32_t>(size);
}

void TCombiner::SetSkipMask(std::uint8_t mask) { skip_mask_ = mask == 0 ? DefaultSkipMask : mask; }

void TCombiner::KeyStream(std::span<std::uint8_t> key) {
  if (batches_) return generator_.KeyBytes(key, Granularity);
  for (std::uint8_t& b : key)
    b = Granularity == gByte ? generator_.GetByte() : static_cast<std::uint8_t>(generator_.GetBits(8));
}

void TCombiner::ProcessChunk(Direction direction, std::uint32_t& reg, std::span<std::uint8_t> chunk) {
  const int length = static_cast<int>(chunk.size());
  if (length < 1 || length > ChunkSize)
    throw ECombiner("Invalid chunk length: " + std::to_string(chunk.size()));
  std::uint8_t* data = chunk.data();
  if (direction == Direction::Encrypt) crc_.Update(reg, length, data);

  // Both directions draw in one order: a short chunk's table, the key bytes, the skip bytes.
  std::optional<TSwapTable> own;
  if (length < ChunkSize) own.emplace(length, generator_);
  const TSwapTable& table = own ? *own : table_;
  auto exchange = [&] {
    for (int t = 0; t < length - 1; t += 2) std::swap(data[table[t]], data[table[t + 1]]);
  };
  if (direction == Direction::Decrypt) exchange();
  std::array<std::uint8_t, ChunkSize> key;
  KeyStream(std::span(key.data(), static_cast<std::size_t>(length)));
  for (int j = 0; j < length; ++j) data[j] ^= key[static_cast<std::size_t>(j)];
  if (direction == Direction::Encrypt) exchange();

  if (direction == Direction::Decrypt) crc_.Update(reg, length, data);
  for (std::uint32_t skip = reg & skip_mask_; skip > 0; --skip) generator_.GetByte();
}

void TCombiner::EncryptBlock(std::uint32_t& reg, std::span<std::uint8_t> chunk) {
  ProcessChunk(Direction::Encrypt, reg, chunk);
}

void TCombiner::DecryptBlock(std::uint32_t& reg, std::span<std::uint8_t> chunk) {
  ProcessChunk(Direction::Decrypt, reg, chunk);
}

void TCombiner::ProcessBlock(Direction direction, std::uint32_t& reg, std::span<std::uint8_t> block) {
  std::size_t offset = 0;
  for (; offset + ChunkSize <= block.size(); offset += ChunkSize) {
    if (offset % static_cast<std::size_t>(buffer_size_) == 0) table_.Shuffle();
    ProcessChunk(direction, reg, block.subspan(offset, ChunkSize));
  }
  if (offset < block.size()) ProcessChunk(direction, reg, block.subspan(offset));
}

std::uint32_t TCombiner::EncryptBuffer(std::span<std::uint8_t> buffer) {
  std::uint32_t reg = 0xFFFFFFFFu;
  ProcessBlock(Direction::Encrypt, reg, buffer);
  return ~reg;
}

std::uint32_t TCombiner::DecryptBuffer(std::span<std::uint8_t> buffer) {
  std::uint32_t reg = 0xFFFFFFFFu;
  ProcessBlock(Direction::Decrypt, reg, buffer);
  return ~reg;
}

std::uint32_t TCombiner::ProcessStream(Direction direction, Stream& destination, Stream& source) {
  // Many blocks per read and write: a small block size (256 for "MAIL") would otherwise cost two stream
  // calls per 256 bytes. The blocks, and so the bytes, are those of one block at a time.
  const std::size_t block = static_cast<std::size_t>(buffer_size_);
  const std::size_t blocks_per_read = std::max<std::size_t>(1, kStreamPiece / block);
  std::vector<std::uint8_t> buffer;
  try {
    buffer.resize(block * blocks_per_read);
  } catch (const std::bad_alloc&) {
    throw ECombinerNoMemory("Can't allocate memory for buffer.");
  }
  std::uint32_t reg = 0xFFFFFFFFu;
  try {
    for (;;) {
      // A pipe or socket may return less than asked before its end: a piece is full or the source is
      // exhausted, so that nothing is cut off and the CRC covers the whole text.
      std::size_t got = 0;
      while (got < buffer.size()) {
        const std::size_t read = source.Read(buffer.data() + got, buffer.size() - got);
        if (read == 0) break;
        got += read;
      }
      for (std::size_t at = 0; at < got; at += block)
        ProcessBlock(direction, reg, std::span(buffer.data() + at, std::min(block, got - at)));
      if (got > 0) {
        destination.WriteBuffer(buffer.data(), got);
        if (OnProgress)
          for (std::size_t at = 0; at < got; at += block) OnProgress(*this);
      }
      if (got != buffer.size()) break;
    }
  } catch (const std::exception&) {
    throw ECombinerStreamFault("Stream/file processing fault");
  }
  return ~reg;
}

std::uint32_t TCombiner::EncryptStream(Stream& destination, Stream& source) {
  return ProcessStream(Direction::Encrypt, destination, source);
}

std::uint32_t TCombiner::DecryptStream(Stream& destination, Stream& source) {
  return ProcessStream(Direction::Decrypt, destination, source);
}

std::uint32_t TCombiner::EncryptString(std::string& destination, std::string_view source) {
  destination.assign(source);
  return EncryptBuffer(std::span(reinterpret_cast<std::uint8_t*>(destination.data()), destination.size()));
}

std::uint32_t TCombiner::DecryptString(std::string& destination, std::string_view source) {
  destination.assign(source);
  return DecryptBuffer(std::span(reinterpret_cast<std::uint8_t*>(destination.data()), destination.size()));
}

}  // namespace tesser
