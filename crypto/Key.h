#pragma once
// Keys: a set of register sizes with one subkey per size, largest first, plus the block size and the
// granularity that the combiner is to use with them. The same class holds private and public keys,
// ephemeral keys, shared secrets, random exponents and pass-phrase keys. The key ID, a CRC-32 over the
// size set, block size, granularity and the bytes of subkey 1, names keys everywhere.
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "crypto/BitArray.h"
#include "crypto/CryptoErrors.h"
#include "platform/Stream.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EKeyStreamLoadFailure, EKey);
TM_DECLARE_EXCEPTION(EKeyStreamSaveFailure, EKey);
TM_DECLARE_EXCEPTION(EKeyBufferAccessViolation, EKey);
TM_DECLARE_EXCEPTION(EKeyNoBits, EKey);
TM_DECLARE_EXCEPTION(EKeyInvalidBitsOne, EKey);
TM_DECLARE_EXCEPTION(EKeyInvalidBitsZero, EKey);
TM_DECLARE_EXCEPTION(EKeyIncompatibleAssignment, EKey);

// A primitive trinomial x^n + x^k + 1, named by its degree n (the register length) and mid-tap k.
enum TGeneratorSize : std::uint8_t {
  gs87_74 = 0,
  gs89_51 = 1,
  gs127_97 = 2,
  gs521_158 = 3,
  gs607_273 = 4,
  gs1279_418 = 5,
  gs2281_915 = 6,
};
inline constexpr int GeneratorSizeCount = 7;

// Register length n and mid-tap k of a generator size.
struct TTrinomial {
  int N;
  int K;
  friend constexpr bool operator==(const TTrinomial&, const TTrinomial&) = default;
};

constexpr TTrinomial Trinomial(TGeneratorSize size) {
  constexpr TTrinomial table[GeneratorSizeCount] = {{87, 74},   {89, 51},    {127, 97},  {521, 158},
                                                    {607, 273}, {1279, 418}, {2281, 915}};
  return table[size];
}

// A set of generator sizes, stored as one byte with bit i for member i. A byte read from a stream may
// have bit 7 set, which names no member; keys refuse such a set.
class TGeneratorSizes {
 public:
  constexpr TGeneratorSizes() = default;
  constexpr TGeneratorSizes(std::initializer_list<TGeneratorSize> members) {
    for (TGeneratorSize m : members) byte_ |= static_cast<std::uint8_t>(1u << m);
  }
  static constexpr TGeneratorSizes FromByte(std::uint8_t byte) {
    TGeneratorSizes sizes;
    sizes.byte_ = byte;
    return sizes;
  }

  constexpr std::uint8_t Byte() const { return byte_; }
  constexpr bool Contains(TGeneratorSize m) const { return (byte_ >> m) & 1u; }
  constexpr bool Empty() const { return byte_ == 0; }
  friend constexpr bool operator==(TGeneratorSizes, TGeneratorSizes) = default;

 private:
  std::uint8_t byte_ = 0;
};

// The number of members of a set.
int CountGeneratorSizes(TGeneratorSizes sizes);
// The members from the highest ordinal down: the order of subkeys and of generator registers.
std::vector<TGeneratorSize> MembersLargestFirst(TGeneratorSizes sizes);

enum TGranularity : std::uint8_t { gBit = 0, gByte = 1 };

class TKey {
 public:
  static constexpr int MaxSubKeys = 5;

  // Create: SetSizes. The subkeys start all zero, tail bits included.
  explicit TKey(TGeneratorSizes sizes = {});
  // CreateCopy: the key's sizes, then Assign.
  TKey(const TKey& key);
  TKey& operator=(const TKey&) = delete;
  virtual ~TKey() = default;

  // The combiner buffer size and granularity to use with this key.
  std::int32_t BlockSize = 0;
  TGranularity Granularity = gBit;

  TGeneratorSizes Sizes() const { return sizes_; }
  int SubkeyCount() const { return count_; }
  int TotalBits() const { return total_; }

  // One zeroed subkey per member, largest first. Refuses a set of more than five members or with
  // bit 7 set (EKey "Key sizes invalid") before changing anything.
  void SetSizes(TGeneratorSizes sizes);
  // Subkey i (1-based), or nullptr outside 1..SubkeyCount.
  TSubKey* GetSubKey(int i);
  const TSubKey* GetSubKey(int i) const;
  // Subkey i Assigns the array (which needs at least as many bits).
  void SetSubKey(int i, const TBitArray& array);
  // Frees every subkey; the sizes become empty.
  void Clear();
  // Requires equal sizes; copies every subkey's words, the block size and the granularity.
  void Assign(const TKey& key);
  // Equal sizes, block size and granularity, and equal subkeys in bits 0..n-1 (tail bits ignored).
  bool Equals(const TKey& key) const;
  // Refuses a subkey whose bits 0..n-1 are all zero or all one.
  void Validate() const;
  // Eight lower-case hex digits.
  std::string GetID() const;

  // Subkey 1 from the first count input bits (at most N - 2 of them) closed by a 1 bit; bit 0 of every
  // other subkey set. A count of 0 does nothing.
  void MakeFromBits(const TBitArray& bits, int count);
  // MakeFromBits over the buffer's bits, most significant bit of the first byte first.
  void MakeFromBytes(std::span<const std::uint8_t> buffer, int bit_count);
  // The input bits round-robin over all subkeys, each closed by a 1 bit.
  void SpreadBits(const TBitArray& bits, int count);
  void SpreadBytes(std::span<const std::uint8_t> buffer, int bit_count);

  // A key header, then each subkey's bit-array stream form, subkey 1 first. A key with empty sizes
  // takes the stored ones; otherwise the stored subkeys must fit the key's own sizes.
  virtual void LoadFromStream(Stream& stream);
  void SaveToStream(Stream& stream) const;

 private:
  // Subkey 1, or EKey "Key sizes empty" for a key without sizes.
  TSubKey& FirstSubKey() const;
  // The input bits of MakeFromBytes / SpreadBytes.
  static TBABitArray BufferBits(std::span<const std::uint8_t> buffer, int bit_count);
  void LoadBody(Stream& stream);

  TGeneratorSizes sizes_;
  int count_ = 0;
  int total_ = 0;
  std::array<std::unique_ptr<TSubKey>, MaxSubKeys> subkeys_;
};

// A key whose owner wants to hear of every load: the stored sizes always win, then OnChange fires.
class TPrPubKey : public TKey {
 public:
  using TKey::TKey;
  // Copies of a key; the event is not copied.
  explicit TPrPubKey(const TKey& key) : TKey(key) {}
  TPrPubKey(const TPrPubKey& key) : TKey(key) {}

  std::function<void(TPrPubKey& sender)> OnChange;

  void LoadFromStream(Stream& stream) override;
};

class TPrivateKey : public TPrPubKey {
 public:
  using TPrPubKey::TPrPubKey;
};

class TPublicKey : public TPrPubKey {
 public:
  using TPrPubKey::TPrPubKey;
};

// (n, k) of the key's largest member; EKey "Key sizes empty" for a key without sizes.
TTrinomial KeyLargestSize(const TKey& key);
int KeyFieldSize(const TKey& key);
int KeyMidTap(const TKey& key);

}  // namespace tesser
