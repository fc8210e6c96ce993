#pragma once
// TBitArray: a bit string of 1..8192 bits in 32-bit words. Bit 0 is the most significant bit of word 0;
// byte j holds bits 8j..8j+7 with bit 8j as its most significant bit. The bits past n - 1 in the last
// word (tail bits) are carried along by every word-level operation and stored in the stream form.
#include <cstdint>
#include <span>
#include <vector>

#include "crypto/CryptoErrors.h"
#include "platform/Stream.h"

namespace tesser {

class TBitArray {
 public:
  static constexpr int MaxBits = 8192;

  // Create: n bits, all words zero.
  explicit TBitArray(int n);
  // CreateOnBuffer: n bits over a caller's buffer of WordCountFor(n) words; the array does not own it.
  TBitArray(int n, std::uint32_t* buffer);
  // CreateCopy: same bit count, own copy of the source's words.
  TBitArray(const TBitArray& source);
  TBitArray& operator=(const TBitArray&) = delete;
  virtual ~TBitArray() = default;

  static int WordCountFor(int n) { return (n - 1) / 32 + 1; }

  int BitCount() const { return bits_; }
  int WordCount() const { return words_count_; }
  int ByteCount() const { return (bits_ - 1) / 8 + 1; }
  bool OwnsWords() const { return !owned_.empty(); }

  std::span<std::uint32_t> Words() { return {words_, static_cast<std::size_t>(words_count_)}; }
  std::span<const std::uint32_t> Words() const { return {words_, static_cast<std::size_t>(words_count_)}; }

  // Copies this array's word count words from a source of at least as many bits (tail bits included).
  void Assign(const TBitArray& source);
  void LoadWords(const std::uint32_t* words);
  void XorWith(const TBitArray& other);
  void XorWords(const std::uint32_t* words);
  // Points an array over a caller's buffer at another buffer; an owning array ignores it.
  void SetBuffer(std::uint32_t* buffer);

  bool GetBit(int i) const;
  void SetBit(int i, bool value);
  std::uint8_t GetByte(int j) const;
  void SetByte(int j, std::uint8_t value);
  // The first min(32, n) bits as an integer, bit 0 the most significant of them.
  std::uint32_t GetAsInteger() const;
  // Word 0 := v shifted left by 32 - min(32, n); the other words are untouched.
  void SetAsInteger(std::uint32_t v);

  // Stream form: int32 bit count, then the words as little-endian 32-bit integers.
  virtual void LoadFromStream(Stream& stream);
  virtual void SaveToStream(Stream& stream) const;

 private:
  void CheckBitIndex(int i) const;

  int bits_;
  int words_count_;
  std::vector<std::uint32_t> owned_;
  std::uint32_t* words_;
};

// Role classes, so that code can tell the uses of a bit array apart.
class TSubKey : public TBitArray {
 public:
  using TBitArray::TBitArray;
};
class TCustomBitArray : public TBitArray {
 public:
  using TBitArray::TBitArray;
};
class TBABitArray : public TBitArray {
 public:
  using TBitArray::TBitArray;
};
class TSeeByteBitArray : public TBitArray {
 public:
  using TBitArray::TBitArray;
};

// A bit array of at most 32 bits addressed 1-based from the least significant end:
// bit j is array bit n - j.
class TCRCBitArray : public TBitArray {
 public:
  explicit TCRCBitArray(int n);
  bool Bit(int j) const { return GetBit(BitCount() - j); }
  void SetBitAt(int j, bool value) { SetBit(BitCount() - j, value); }
};

}  // namespace tesser
