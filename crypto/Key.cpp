/*
 * Builds, fills, compares and stores keys made of one subkey per generator size. SetSizes decides
 * how many subkeys exist and how long they are; making, assigning and loading then write into
 * those subkeys in place. The size set, count, total and subkey array describe one another, so
 * they change together, in SetSizes and Clear. Both ways of making a key end in Validate, whereas
 * loading and assigning leave that call to the caller.
 */
#include "crypto/Key.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "crypto/CRC32.h"
#include "crypto/DataBits.h"
#include "crypto/QORHeadr.h"

namespace tesser {
namespace {

constexpr std::uint8_t MemberBits = 0x7F;

void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

}  // namespace

// Bit 7 is masked off, so 0xFF counts as 7; SetSizes has to test that bit separately.
int CountGeneratorSizes(TGeneratorSizes sizes) {
  return std::popcount(static_cast<unsigned>(sizes.Byte() & MemberBits));
}

// Ordinals rise with register length, so walking them downwards gives the longest first: 0x07
// yields gs127_97, gs89_51, gs87_74.
std::vector<TGeneratorSize> MembersLargestFirst(TGeneratorSizes sizes) {
  std::vector<TGeneratorSize> members;
  for (int m = GeneratorSizeCount - 1; m >= 0; --m)
    if (sizes.Contains(static_cast<TGeneratorSize>(m))) members.push_back(static_cast<TGeneratorSize>(m));
  return members;
}

// ---- sizes and subkeys

TKey::TKey(TGeneratorSizes sizes) { SetSizes(sizes); }

// Delegating to the sizes constructor first makes both size sets equal, which Assign insists on.
TKey::TKey(const TKey& key) : TKey(key.sizes_) { Assign(key); }

void TKey::SetSizes(TGeneratorSizes sizes) {
  // Sizes arrive from stored keys and received ciphertexts: a key has five slots and bit 7 names nothing.
  if ((sizes.Byte() & ~MemberBits) != 0 || CountGeneratorSizes(sizes) > MaxSubKeys)
    throw EKey("Key sizes invalid");
  // Built in locals and moved in at the end, so an allocation that throws leaves the key as it
  // was.
  std::array<std::unique_ptr<TSubKey>, MaxSubKeys> subkeys;
  int count = 0;
  int total = 0;
  for (TGeneratorSize m : MembersLargestFirst(sizes)) {
    const int n = Trinomial(m).N;
    subkeys[count++] = std::make_unique<TSubKey>(n);
    total += n;
  }
  subkeys_ = std::move(subkeys);
  sizes_ = sizes;
  count_ = count;
  total_ = total;
}

TSubKey* TKey::GetSubKey(int i) { return i >= 1 && i <= count_ ? subkeys_[i - 1].get() : nullptr; }

const TSubKey* TKey::GetSubKey(int i) const {
  return i >= 1 && i <= count_ ? subkeys_[i - 1].get() : nullptr;
}

void TKey::SetSubKey(int i, const TBitArray& array) {
  TSubKey* subkey = GetSubKey(i);
  if (!subkey) throw EKeyIncompatibleAssignment("Incompatible key assignment.");
  subkey->Assign(array);
}

// Block size and granularity stay. Pointers obtained from GetSubKey dangle afterwards, as they do
// after SetSizes.
void TKey::Clear() {
  for (auto& subkey : subkeys_) subkey.reset();
  sizes_ = {};
  count_ = 0;
  total_ = 0;
}

TSubKey& TKey::FirstSubKey() const {
  if (count_ == 0) throw EKey("Key sizes empty");
  return *subkeys_[0];
}

void TKey::Assign(const TKey& key) {
  if (key.sizes_ != sizes_) throw EKeyIncompatibleAssignment("Incompatible key assignment.");
  // Equal sizes imply equal counts, so the other key has a subkey at each of these indexes.
  for (int i = 0; i < count_; ++i) subkeys_[i]->Assign(*key.subkeys_[i]);
  BlockSize = key.BlockSize;
  Granularity = key.Granularity;
}

bool TKey::Equals(const TKey& key) const {
  if (key.sizes_ != sizes_ || key.BlockSize != BlockSize || key.Granularity != Granularity) return false;
  for (int i = 0; i < count_; ++i) {
    const TSubKey& a = *subkeys_[i];
    if (!DataBitsEqual(a.Words().data(), key.subkeys_[i]->Words().data(), a.BitCount())) return false;
  }
  return true;
}

// An all-zero shift register would stay zero for ever. A key without sizes passes, since there is
// nothing to check.
void TKey::Validate() const {
  for (int i = 0; i < count_; ++i) {
    const TSubKey& s = *subkeys_[i];
    if (DataBitsZero(s.Words().data(), s.BitCount()))
      throw EKeyInvalidBitsZero("Subkey must not have all zero bits.");
    if (DataBitsOne(s.Words().data(), s.BitCount()))
      throw EKeyInvalidBitsOne("Subkey must not have all one bits.");
  }
}

// ---- key ID

std::string TKey::GetID() const {
  const TSubKey& first = FirstSubKey();
  // Three fields of four bytes each, low byte first on any host. Changing their order or width
  // would change the key IDs.
  std::uint8_t fields[12];
  PutU32(fields, sizes_.Byte());
  PutU32(fields + 4, static_cast<std::uint32_t>(BlockSize));
  PutU32(fields + 8, Granularity);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(first.ByteCount()));
  // The byte view includes the tail bits of the last byte: they are part of the ID.
  for (int j = 0; j < first.ByteCount(); ++j) bytes[static_cast<std::size_t>(j)] = first.GetByte(j);

  // The register carries over from one update to the next, so the result is the CRC of the fields
  // followed by the subkey bytes.
  std::uint32_t reg = 0xFFFFFFFFu;
  CRC32Update(reg, fields);
  CRC32Update(reg, bytes);
  char text[9];
  std::snprintf(text, sizeof text, "%8.8x", static_cast<unsigned>(~reg));
  return text;
}

// ---- making keys

void TKey::MakeFromBits(const TBitArray& bits, int count) {
  // Returns before anything is cleared, so the old bits survive, and a key without sizes is not
  // reported.
  if (count <= 0) return;
  TSubKey& first = FirstSubKey();
  for (int i = 0; i < count_; ++i) ClearDataBits(subkeys_[i]->Words().data(), subkeys_[i]->BitCount());
  // At most N - 2 input bits, so that the closing 1 stays below bit N - 1.
  const int limit = std::min({count, bits.BitCount(), first.BitCount() - 2});
  int m = 0;
  for (; m < limit; ++m) first.SetBit(m, bits.GetBit(m));
  // Here m equals limit. With N = 89 and ample input, bits 0..86 hold input, bit 87 the closing 1,
  // and bit 88 stays 0, so the subkey is neither all zero nor all one.
  first.SetBit(m, true);
  // One set bit is enough for Validate; a mixture generator can derive fuller states for registers
  // 2 and 3 with Reseed.
  for (int i = 1; i < count_; ++i) subkeys_[i]->SetBit(0, true);
  Validate();
}

TBABitArray TKey::BufferBits(std::span<const std::uint8_t> buffer, int bit_count) {
  if (bit_count <= 0) throw EKeyNoBits("No bits specified for making key.");
  // Rounds up to whole bytes: 8 bits need 1 byte, 9 need 2. Surplus bits of the last byte are
  // copied too, but the count passed on with them keeps them out of the key.
  const int byte_count = (bit_count - 1) / 8 + 1;
  if (buffer.size() < static_cast<std::size_t>(byte_count))
    throw EKeyBufferAccessViolation("Buffer access violation while making key.");
  TBABitArray bits(byte_count * 8);
  for (int j = 0; j < byte_count; ++j) bits.SetByte(j, buffer[static_cast<std::size_t>(j)]);
  return bits;
}

void TKey::MakeFromBytes(std::span<const std::uint8_t> buffer, int bit_count) {
  MakeFromBits(BufferBits(buffer, bit_count), bit_count);
}

void TKey::SpreadBits(const TBitArray& bits, int count) {
  if (count <= 0) return;
  std::array<int, MaxSubKeys> fill{};
  for (int i = 0; i < count_; ++i) ClearDataBits(subkeys_[i]->Words().data(), subkeys_[i]->BitCount());
  // Every subkey takes at most n - 2 bits, so the input runs out at total - 2 x count at the latest.
  const int limit = std::min({count, total_ - 2 * count_, bits.BitCount()});
  int input = 0;
  int pointer = 0;
  while (input < limit) {
    TSubKey& subkey = *subkeys_[pointer];
    // A full subkey is passed over without using up input. For 87 bits, input fills 0..84, the
    // closing 1 goes to 85 and bit 86 stays 0.
    if (fill[pointer] <= subkey.BitCount() - 3) {
      subkey.SetBit(fill[pointer]++, bits.GetBit(input++));
    }
    pointer = (pointer + 1) % count_;
  }
  // A subkey that received no input still has fill 0 and gets its 1 at bit 0.
  for (int i = 0; i < count_; ++i) subkeys_[i]->SetBit(fill[i], true);
  Validate();
}

void TKey::SpreadBytes(std::span<const std::uint8_t> buffer, int bit_count) {
  SpreadBits(BufferBits(buffer, bit_count), bit_count);
}

// ---- stream form

void TKey::LoadFromStream(Stream& stream) {
  try {
    LoadBody(stream);
  } catch (const Exception&) {
    throw EKeyStreamLoadFailure("Error loading key from stream.");
  }
}

void TKey::LoadBody(Stream& stream) {
  TKeyHeader header;
  header.LoadFromStream(stream);
  // Only two granularities exist, and the value reaches the key ID and the combiner.
  if (header.Granularity > gByte) throw EKey("Key granularity invalid");
  // Stored before the subkeys are read, so after a failed load the key's former content cannot be
  // relied on.
  BlockSize = header.BlockSize;
  Granularity = static_cast<TGranularity>(header.Granularity);
  // FromByte accepts any byte; SetSizes is what refuses bit 7 or more than five members.
  if (sizes_.Empty()) SetSizes(TGeneratorSizes::FromByte(header.GeneratorSizes));
  if (header.SubkeyCount != count_) throw EKey("Key subkey count differs");
  for (int i = 0; i < count_; ++i) subkeys_[i]->LoadFromStream(stream);
}

void TKey::SaveToStream(Stream& stream) const {
  try {
    TKeyHeader header;
    header.SubkeyCount = count_;
    header.GeneratorSizes = sizes_.Byte();
    header.BlockSize = BlockSize;
    header.Granularity = Granularity;
    // The header goes first because loading needs the sizes to create the subkeys it then reads.
    header.SaveToStream(stream);
    for (int i = 0; i < count_; ++i) subkeys_[i]->SaveToStream(stream);
  } catch (const Exception&) {
    throw EKeyStreamSaveFailure("Error saving key.");
  }
}

void TPrPubKey::LoadFromStream(Stream& stream) {
  // Emptying the sizes makes the load adopt the stored ones. If the load throws, OnChange does not
  // fire.
  Clear();
  TKey::LoadFromStream(stream);
  if (OnChange) OnChange(*this);
}

// ---- largest member

TTrinomial KeyLargestSize(const TKey& key) {
  const std::vector<TGeneratorSize> members = MembersLargestFirst(key.Sizes());
  if (members.empty()) throw EKey("Key sizes empty");
  return Trinomial(members.front());
}

int KeyFieldSize(const TKey& key) { return KeyLargestSize(key).N; }

int KeyMidTap(const TKey& key) { return KeyLargestSize(key).K; }

}  // namespace tesser
