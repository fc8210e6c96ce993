#include "crypto/MixGen.h"

#include <algorithm>
#include <new>

namespace tesser {

// ---- TMixtureGenerator

TMixtureGenerator::TMixtureGenerator(int count, TGeneratorSizes sizes)
    : TAbstractGenerator(TotalSize(sizes)), count_(count) {}

int TMixtureGenerator::TotalSize(TGeneratorSizes sizes) {
  int total = 0;
  for (TGeneratorSize m : MembersLargestFirst(sizes)) total += Trinomial(m).N;
  return total;
}

void TMixtureGenerator::Step(int count) {
  for (; count > 0; count -= 32) GetBits(std::min(count, 32));
}

// ---- TS3MixtureGenerator

TS3MixtureGenerator::TS3MixtureGenerator(int count, TGeneratorSizes sizes)
    : TMixtureGenerator(count, sizes), sizes_(sizes) {
  const std::vector<TGeneratorSize> members = MembersLargestFirst(sizes);
  if (count != 3 || members.size() != 3) throw ES3MixGenCreateBadCount("Exactly 3 subgenerators required.");
  try {
    for (int i = 0; i < 3; ++i) {
      const TTrinomial t = Trinomial(members[static_cast<std::size_t>(i)]);
      registers_[static_cast<std::size_t>(i)] = std::make_unique<TStutterShiftReg>(t.N, t.K);
      chunks_[static_cast<std::size_t>(i)] = std::min(32, t.N);
    }
  } catch (const std::exception&) {
    throw ES3MixGenNoCreate("Exception: Can't create mixture generator");
  }
}

void TS3MixtureGenerator::LoadKey(const TKey& key) {
  for (int i = 1; i <= 3; ++i) {
    const TSubKey* subkey = key.GetSubKey(i);
    if (!subkey) throw EKeyIncompatibleAssignment("Incompatible key assignment.");
    Register(i).LoadState(*subkey);
  }
  buffers_.fill(0);
  bits_left_.fill(0);
}

void TS3MixtureGenerator::SaveKey(TKey& key) const {
  for (int i = 1; i <= 3; ++i) key.SetSubKey(i, Register(i).State());
}

void TS3MixtureGenerator::Reseed() {
  TStutterShiftReg& first = Register(1);
  const TCustomBitArray saved(first.State());
  for (int r = 2; r <= 3; ++r) {
    TStutterShiftReg& target = Register(r);
    for (int i = 1; i <= target.Length(); ++i) target.SetBit(i, first.GetBits(1) & 1u);
  }
  Register(2).SetBit(1, true);
  Register(3).SetBit(1, true);
  first.LoadState(saved);
}

std::uint32_t TS3MixtureGenerator::RegisterBit(int i) {
  const auto slot = static_cast<std::size_t>(i - 1);
  if (bits_left_[slot] == 0) {
    buffers_[slot] = Register(i).GetBits(chunks_[slot]);
    bits_left_[slot] = chunks_[slot];
  }
  const std::uint32_t bit = buffers_[slot] & 1u;
  buffers_[slot] >>= 1;
  --bits_left_[slot];
  return bit;
}

std::uint32_t TS3MixtureGenerator::GetBits(int count) {
  std::uint32_t result = 0;
  for (int t = 0; t < count; ++t) {
    const std::uint32_t bit = RegisterBit(1) == 0 ? RegisterBit(2) : RegisterBit(3);
    if (t < 32) result |= bit << t;
  }
  return result;
}

// The selector is buffered, the drawn bits are not: the chosen register moves on while the bits in its
// buffer stay there for later buffered draws. The combiner mixes both kinds of draw on one generator.
std::uint32_t TS3MixtureGenerator::DrawDirect(int bits) {
  const int source = RegisterBit(1) == 0 ? 2 : 3;
  return Register(source).GetBits(bits);
}

std::uint8_t TS3MixtureGenerator::GetByte() { return static_cast<std::uint8_t>(DrawDirect(8)); }

std::uint32_t TS3MixtureGenerator::GetDWord() {
  if (Size() < 32) throw ES3MixGenInvalidDWORD("Invalid output: generator too short.");
  return DrawDirect(32);
}

}  // namespace tesser
