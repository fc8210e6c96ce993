/*
 * Implements a fixed-length bit string over 32-bit words that are either the array's own vector or
 * a caller's buffer. Both kinds work through the words_ pointer, so the bit, byte, integer and
 * stream operations need not know who owns the memory. Single-bit and byte access checks its
 * index, while the word-level operations run over whole words and take tail bits with them.
 */
#include "crypto/BitArray.h"

#include <algorithm>
#include <string>

namespace tesser {
namespace {

// Runs in the initializer of bits_, the first member, so a bad length is refused before any word
// count or storage is derived from it.
int CheckedBitCount(int n) {
  if (n > TBitArray::MaxBits) throw EBitArrayTooLong("Max. bit array length = " + std::to_string(TBitArray::MaxBits));
  if (n <= 0) throw EBitArrayZeroLength("Attempt to create 0-length bit array");
  return n;
}

}  // namespace

TBitArray::TBitArray(int n)
    : bits_(CheckedBitCount(n)),
      words_count_(WordCountFor(n)),
      owned_(static_cast<std::size_t>(words_count_), 0u),
      words_(owned_.data()) {}

TBitArray::TBitArray(int n, std::uint32_t* buffer)
    : bits_(CheckedBitCount(n)), words_count_(WordCountFor(n)), words_(buffer) {}

// words_ has to point at the new vector; a memberwise copy would leave it aimed at the source's
// words. The copy of an array over a caller's buffer therefore owns its words.
TBitArray::TBitArray(const TBitArray& source)
    : bits_(source.bits_),
      words_count_(source.words_count_),
      owned_(source.Words().begin(), source.Words().end()),
      words_(owned_.data()) {}

void TBitArray::Assign(const TBitArray& source) {
  // A longer source is cut to this word count, not to the bit: a 40-bit array taking from a 64-bit
  // one also receives bits 40 to 63 as its tail.
  if (source.bits_ < bits_) throw EBitArrayInvalidOperation("TBitArray.Assign: source too short ");
  LoadWords(source.words_);
}

void TBitArray::LoadWords(const std::uint32_t* words) {
  if (words != words_) std::copy_n(words, words_count_, words_);
}

void TBitArray::XorWith(const TBitArray& other) {
  if (other.bits_ != bits_) throw EBitArrayInvalidOperation("Attempt to XOR TBitArrays of different lengths");
  XorWords(other.words_);
}

void TBitArray::XorWords(const std::uint32_t* words) {
  for (int w = 0; w < words_count_; ++w) words_[w] ^= words[w];
}

void TBitArray::SetBuffer(std::uint32_t* buffer) {
  if (!OwnsWords()) words_ = buffer;
}

void TBitArray::CheckBitIndex(int i) const {
  if (i < 0 || i >= bits_) throw EBitArrayInvalidIndex("Bit array index invalid: " + std::to_string(i));
}

bool TBitArray::GetBit(int i) const {
  CheckBitIndex(i);
  // Bit 33 is in word 1 at shift 30, the second bit from the top.
  return (words_[i / 32] >> (31 - i % 32)) & 1u;
}

void TBitArray::SetBit(int i, bool value) {
  CheckBitIndex(i);
  const std::uint32_t mask = 1u << (31 - i % 32);
  if (value)
    words_[i / 32] |= mask;
  else
    words_[i / 32] &= ~mask;
}

std::uint8_t TBitArray::GetByte(int j) const {
  if (j < 0 || j >= ByteCount()) throw EBitArrayInvalidIndex("Bit array byte index invalid: " + std::to_string(j));
  return static_cast<std::uint8_t>(words_[j / 4] >> (8 * (3 - j % 4)));
}

void TBitArray::SetByte(int j, std::uint8_t value) {
  if (j < 0 || j >= ByteCount()) throw EBitArrayInvalidIndex("Bit array byte index invalid: " + std::to_string(j));
  // Byte 5 is in word 1 at shift 16. The mask clears just those eight bits before the new value
  // goes in.
  const int shift = 8 * (3 - j % 4);
  words_[j / 4] = (words_[j / 4] & ~(0xFFu << shift)) | (std::uint32_t{value} << shift);
}

std::uint32_t TBitArray::GetAsInteger() const {
  const int used = std::min(32, bits_);
  // With 12 bits and word 0 at 0xABC00000 the result is 0xABC. Tail bits fall off in the shift.
  return used == 32 ? words_[0] : words_[0] >> (32 - used);
}

void TBitArray::SetAsInteger(std::uint32_t v) {
  const int used = std::min(32, bits_);
  words_[0] = used == 32 ? v : v << (32 - used);
}

void TBitArray::LoadFromStream(Stream& stream) {
  try {
    // The stored count must match exactly; a stream never resizes the array, and a mismatch is
    // raised before any word changes.
    if (stream.ReadInt32() != bits_) throw EBitArrayStreamLoadFailure("Error loading BitArray from stream");
    for (int w = 0; w < words_count_; ++w) words_[w] = stream.ReadUInt32();
  } catch (const EStreamError&) {
    throw EBitArrayStreamLoadFailure("Error loading BitArray from stream");
  }
}

void TBitArray::SaveToStream(Stream& stream) const {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(4 + 4 * static_cast<std::size_t>(words_count_));
  auto put = [&bytes](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  put(static_cast<std::uint32_t>(bits_));
  for (int w = 0; w < words_count_; ++w) put(words_[w]);
  try {
    // Everything is gathered first so that count and words go out in one write.
    stream.WriteBuffer(bytes.data(), bytes.size());
  } catch (const EStreamError&) {
    throw EBitArrayStreamSaveFailure("Error saving BitArray to stream");
  }
}

TCRCBitArray::TCRCBitArray(int n)
    : TBitArray(n > 32 ? throw EBitArrayTooLong("Max. TCRCBitArray length = 32") : n) {}

}  // namespace tesser
