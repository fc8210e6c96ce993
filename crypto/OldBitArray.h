#pragma once
// The bit array of the older cryptosystem generation: n owned bits in the layout and stream form of the
// shared bit array, but stricter: Assign only between arrays of one bit count.
#include <cstdint>
#include <span>

#include "crypto/BitArray.h"
#include "crypto/CryptoErrors.h"
#include "platform/Stream.h"

namespace tesser::oldgen {

class TBitArray {
 public:
  // n bits, all zero; EBitArrayZeroLength or EBitArrayTooLong outside 1..8192.
  explicit TBitArray(int n) : bits_(n) {}

  int BitCount() const { return bits_.BitCount(); }
  std::span<std::uint32_t> Words() { return bits_.Words(); }
  std::span<const std::uint32_t> Words() const { return bits_.Words(); }
  // The same bits as a shared array, for the shared registers and helpers.
  const tesser::TBitArray& Bits() const { return bits_; }

  // Copies the words, tail bits included. A source of another bit count raises EBitArrayInvalidOperation
  // "Attempt to assign TBitArrays of different lengths" and changes nothing.
  void Assign(const tesser::TBitArray& source);
  void Assign(const TBitArray& source) { Assign(source.bits_); }

  bool GetBit(int i) const { return bits_.GetBit(i); }
  void SetBit(int i, bool value) { bits_.SetBit(i, value); }

  // Stream form: int32 bit count, then the words. A stored count other than n raises
  // EBitArrayStreamLoadFailure before any word is read.
  void LoadFromStream(Stream& stream) { bits_.LoadFromStream(stream); }
  void SaveToStream(Stream& stream) const { bits_.SaveToStream(stream); }

 private:
  tesser::TCustomBitArray bits_;
};

}  // namespace tesser::oldgen
