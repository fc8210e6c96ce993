#include "crypto/MixGen.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tesser {
namespace {

// Every register of a mixture has at least 87 bits, so its bit buffer is refilled 32 bits at a time.
constexpr int kChunk = 32;
// Key bytes per batch: the bits a batch needs stay well within what a register makes ahead at once.
constexpr int kBatchBytes = 256;
static_assert(9 * kBatchBytes + 2 * (kChunk + 1) <= TRegisterSequence::MaxAhead);

constexpr std::uint64_t LowBits(int count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// Deposits of 4 bits: kDeposit4[mask][value].
struct TDepositTable {
  std::uint8_t deposit[16][16]{};
  std::uint8_t ones[16]{};
};

constexpr TDepositTable MakeDepositTable() {
  TDepositTable t;
  for (unsigned mask = 0; mask < 16; ++mask) {
    t.ones[mask] = static_cast<std::uint8_t>(std::popcount(mask));
    for (unsigned value = 0; value < 16; ++value) {
      unsigned out = 0, taken = 0;
      for (unsigned bit = 0; bit < 4; ++bit)
        if ((mask >> bit) & 1u) out |= ((value >> taken++) & 1u) << bit;
      t.deposit[mask][value] = static_cast<std::uint8_t>(out);
    }
  }
  return t;
}

constexpr TDepositTable kDeposit = MakeDepositTable();

struct TPortableDeposit {
  // Without the processor's instruction the compiler calls a library routine for a population count.
  static int Count(std::uint64_t v) {
    v -= (v >> 1) & 0x5555555555555555u;
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((v * 0x0101010101010101u) >> 56);
  }
  static std::uint64_t Apply(std::uint64_t value, std::uint64_t mask) {
    std::uint64_t result = 0;
    for (int shift = 0; shift < 64; shift += 4) {
      const unsigned m = static_cast<unsigned>(mask >> shift) & 15u;
      result |= std::uint64_t{kDeposit.deposit[m][value & 15u]} << shift;
      value >>= kDeposit.ones[m];
    }
    return result;
  }
};

// kPositions.lanes[s]: the positions of the set bits of the byte s, lowest first, one a byte from the
// least significant; kPositions.count[s]: how many there are.
struct TPositionTable {
  std::uint64_t lanes[256]{};
  std::uint8_t count[256]{};
};

constexpr TPositionTable MakePositionTable() {
  TPositionTable t;
  for (unsigned s = 0; s < 256; ++s) {
    int c = 0;
    for (unsigned bit = 0; bit < 8; ++bit)
      if ((s >> bit) & 1u) t.lanes[s] |= std::uint64_t{bit} << (8 * c++);
    t.count[s] = static_cast<std::uint8_t>(c);
  }
  return t;
}

constexpr TPositionTable kPositions = MakePositionTable();

// The eight lanes of v into out[0..7], the least significant first.
inline void StoreLanes(std::uint8_t* out, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &v, sizeof v);
  } else {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// The low count (<= 8) bytes of v into out, the least significant first.
inline void StoreBytes(std::uint8_t* out, std::uint64_t v, int count) {
  if (count == 8) return StoreLanes(out, v);
  for (int b = 0; b < count; ++b) out[b] = static_cast<std::uint8_t>(v >> (8 * b));
}

// A register's bit buffer followed by the words that its refills bring, as one run of bits, so that a
// batch takes bits across refills without a branch. The refills are drawn before the batch, exactly those
// that the bits it takes need.
class TBufferedBits {
 public:
  static constexpr int MaxBits = 8 * kBatchBytes;

  // Ready for count (<= MaxBits) bits; buffer and left become what they are after those are taken.
  void Prepare(std::uint32_t& buffer, int& left, TRegisterSequence& sequence, int count, bool bmi2) {
    const int refills = Begin(buffer, left, count);
    sequence.DrawWords(Refills(), refills, bmi2);
    End(buffer, left, count, refills);
  }

  // Prepare in two steps, so that two registers' refills can be drawn at once between them: Begin
  // returns how many refills count bits need, which the caller draws into Refills().
  int Begin(std::uint32_t buffer, int left, int count) {
    // The buffered bits at the top end of word 0, the refills after them.
    words_[0] = static_cast<std::uint32_t>(std::uint64_t{buffer} << (kChunk - left));
    start_ = kChunk - left;
    return count > left ? (count - left + kChunk - 1) / kChunk : 0;
  }
  std::uint32_t* Refills() { return words_ + 1; }
  void End(std::uint32_t& buffer, int& left, int count, int refills) {
    words_[refills + 1] = words_[refills + 2] = words_[refills + 3] = 0;
    if (refills == 0) {
      buffer = static_cast<std::uint32_t>(std::uint64_t{buffer} >> count);
      left -= count;
    } else {
      const int used = count - left - kChunk * (refills - 1);
      buffer = static_cast<std::uint32_t>(std::uint64_t{words_[refills]} >> used);
      left = kChunk - used;
    }
  }

  // The 64 bits from the q-th prepared bit on (those past the prepared ones are not defined).
  std::uint64_t Peek(int q) const {
    const int p = q + start_;
    const int i = p >> 5, shift = p & 31;
    const std::uint64_t low = words_[i] | (std::uint64_t{words_[i + 1]} << 32);
    return (low >> shift) | ((std::uint64_t{words_[i + 2]} << 32) << (32 - shift));
  }

 private:
  std::uint32_t words_[MaxBits / kChunk + 4];
  int start_;
};

// Key bytes of bit granularity, 64 mixture bits at a time. The selector's ones say how many bits come
// from register 3, its zeros how many from register 2; each register's bits are deposited at its
// selector positions (a deposit reads only as many bits as its mask has ones).
void MixBitsPortable(const TBufferedBits (&runs)[3], std::uint8_t* out, int bytes) {
  for (int done = 0, q1 = 0, q2 = 0, q3 = 0; done < bytes; done += 8) {
    const int bits = 8 * std::min(8, bytes - done);
    const std::uint64_t selector = runs[0].Peek(q1) & LowBits(bits);
    const int ones = TPortableDeposit::Count(selector);
    const std::uint64_t mix = TPortableDeposit::Apply(runs[2].Peek(q3), selector) |
                              TPortableDeposit::Apply(runs[1].Peek(q2), ~selector & LowBits(bits));
    q1 += bits;
    q3 += ones;
    q2 += bits - ones;
    StoreBytes(out + done, mix, bits / 8);
  }
}

#if defined(__x86_64__)
[[gnu::target("bmi2,popcnt")]] void MixBitsHardware(const TBufferedBits (&runs)[3], std::uint8_t* out,
                                                    int bytes) {
  for (int done = 0, q1 = 0, q2 = 0, q3 = 0; done < bytes; done += 8) {
    const int bits = 8 * std::min(8, bytes - done);
    const std::uint64_t selector = runs[0].Peek(q1) & LowBits(bits);
    const int ones = static_cast<int>(_mm_popcnt_u64(selector));
    const std::uint64_t mix =
        _pdep_u64(runs[2].Peek(q3), selector) | _pdep_u64(runs[1].Peek(q2), ~selector & LowBits(bits));
    q1 += bits;
    q3 += ones;
    q2 += bits - ones;
    StoreBytes(out + done, mix, bits / 8);
  }
}

[[gnu::target("popcnt")]] int CountHardware(std::uint64_t v) { return static_cast<int>(_mm_popcnt_u64(v)); }
[[gnu::target("bmi2")]] std::uint64_t DepositHardware(std::uint64_t value, std::uint64_t mask) {
  return _pdep_u64(value, mask);
}
#endif

}  // namespace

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

bool TS3MixtureGenerator::HardwareDepositAvailable() {
#if defined(__x86_64__)
  // Before Zen 3, AMD processors run PDEP in microcode, far slower than the portable merge.
  static const bool fast = __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
                           !__builtin_cpu_is("znver1") && !__builtin_cpu_is("znver2");
  return fast;
#else
  return false;
#endif
}

int TS3MixtureGenerator::Ones(std::uint64_t v) const {
#if defined(__x86_64__)
  if (hardware_deposit_) return CountHardware(v);
#endif
  return TPortableDeposit::Count(v);
}

std::uint64_t TS3MixtureGenerator::Deposit(std::uint64_t value, std::uint64_t mask) const {
#if defined(__x86_64__)
  if (hardware_deposit_) return DepositHardware(value, mask);
#endif
  return TPortableDeposit::Apply(value, mask);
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
    // Register r's bits i = 1..n from register 1's checked single-bit draws; its tail bits stay.
    TStutterShiftReg& target = Register(r);
    std::vector<std::uint32_t> words(target.State().Words().begin(), target.State().Words().end());
    for (int i = 0; i < target.Length(); ++i) {
      const std::uint32_t bit = 1u << (31 - i % 32);
      auto& word = words[static_cast<std::size_t>(i / 32)];
      word = (first.TStutterShiftReg::GetBits(1) & 1u) ? word | bit : word & ~bit;
    }
    target.LoadWords(words.data());
  }
  Register(2).SetBit(1, true);
  Register(3).SetBit(1, true);
  first.LoadState(saved);
}

std::uint32_t TS3MixtureGenerator::RegisterBits(int slot, int count) {
  const auto s = static_cast<std::size_t>(slot);
  const std::uint64_t buffer = buffers_[s];
  const int left = bits_left_[s];
  if (count <= left) {
    buffers_[s] = static_cast<std::uint32_t>(buffer >> count);
    bits_left_[s] = left - count;
    return static_cast<std::uint32_t>(buffer & LowBits(count));
  }
  // A register's bits are used in the order in which they leave it.
  const std::uint64_t word = registers_[s]->TStutterShiftReg::GetBits(kChunk);
  const int need = count - left;
  buffers_[s] = static_cast<std::uint32_t>(word >> need);
  bits_left_[s] = kChunk - need;
  return static_cast<std::uint32_t>(buffer | ((word & LowBits(need)) << left));
}

std::uint32_t TS3MixtureGenerator::GetBits(int count) {
  if (count <= 0) return 0;
  if (count > 32) {
    // Only the first 32 land in the result; the rest are drawn all the same.
    const std::uint32_t result = TS3MixtureGenerator::GetBits(32);
    for (int rest = count - 32; rest > 0; rest -= 32) TS3MixtureGenerator::GetBits(std::min(rest, 32));
    return result;
  }
  // Each output bit comes from register 2 (selector 0) or 3 (selector 1); a register's bits follow each
  // other, so the two runs can be drawn at once and merged by the selector.
  const std::uint32_t selector = RegisterBits(0, count);
  const int ones = Ones(selector);
  const std::uint32_t from3 = RegisterBits(2, ones);
  const std::uint32_t from2 = RegisterBits(1, count - ones);
  return static_cast<std::uint32_t>(Deposit(from3, selector) | Deposit(from2, ~selector & LowBits(count)));
}

// The selector is buffered, the drawn bits are not: the chosen register moves on while the bits in its
// buffer stay there for later buffered draws. The combiner mixes both kinds of draw on one generator.
std::uint32_t TS3MixtureGenerator::DrawDirect(int bits) {
  const int source = RegisterBits(0, 1) == 0 ? 2 : 3;
  return Register(source).TStutterShiftReg::GetBits(bits);
}

std::uint8_t TS3MixtureGenerator::GetByte() { return static_cast<std::uint8_t>(DrawDirect(8)); }

std::uint32_t TS3MixtureGenerator::GetDWord() {
  if (Size() < 32) throw ES3MixGenInvalidDWORD("Invalid output: generator too short.");
  return DrawDirect(32);
}

void TS3MixtureGenerator::KeyBytesOneByOne(std::span<std::uint8_t> out, TGranularity granularity) {
  for (std::uint8_t& b : out)
    b = granularity == gByte ? TS3MixtureGenerator::GetByte()
                             : static_cast<std::uint8_t>(TS3MixtureGenerator::GetBits(8));
}

void TS3MixtureGenerator::KeyBytes(std::span<std::uint8_t> out, TGranularity granularity) {
  // A stutter event is fired per stutter, which the batches do not track.
  for (int i = 1; i <= 3; ++i)
    if (Register(i).OnStutter) return KeyBytesOneByOne(out, granularity);

  for (std::size_t done = 0; done < out.size();) {
    const int bytes = static_cast<int>(std::min<std::size_t>(kBatchBytes, out.size() - done));
    std::uint8_t* piece = out.data() + done;
    TRegisterSequence* sequences[3];
    for (int i = 0; i < 3; ++i) sequences[i] = &Register(i + 1).Output();
    TBufferedBits runs[3];

    if (granularity == gByte) {
      // One selector bit per byte, then 8 bits straight from register 2 or 3: all selectors first, then
      // each register's draws in order.
      runs[0].Prepare(buffers_[0], bits_left_[0], *sequences[0], bytes, hardware_deposit_);
      // Where register 2's and register 3's bytes go: the zeros and the ones of the selector.
      std::uint8_t at2[kBatchBytes + 8], at3[kBatchBytes + 8];
      int count2 = 0, count3 = 0;
      for (int g = 0; g * 8 < bytes; ++g) {
        const auto selector =
            static_cast<unsigned>(runs[0].Peek(8 * g) & LowBits(std::min(8, bytes - 8 * g)));
        const auto others = ~selector & static_cast<unsigned>(LowBits(std::min(8, bytes - 8 * g)));
        const std::uint64_t base = std::uint64_t{0x0808080808080808u} * static_cast<unsigned>(g);
        StoreLanes(at3 + count3, kPositions.lanes[selector] + base);
        StoreLanes(at2 + count2, kPositions.lanes[others] + base);
        count3 += kPositions.count[selector];
        count2 += kPositions.count[others];
      }
      TRegisterSequence::DrawBytes(*sequences[1], at2, count2, *sequences[2], at3, count3, piece,
                                   hardware_deposit_);
    } else {
      const int bits = 8 * bytes;
      runs[0].Prepare(buffers_[0], bits_left_[0], *sequences[0], bits, hardware_deposit_);
      int from3 = 0;
      for (int q = 0; q < bits; q += 64) from3 += Ones(runs[0].Peek(q) & LowBits(std::min(64, bits - q)));
      // Registers 2 and 3 refilled side by side.
      const int refills2 = runs[1].Begin(buffers_[1], bits_left_[1], bits - from3);
      const int refills3 = runs[2].Begin(buffers_[2], bits_left_[2], from3);
      TRegisterSequence::DrawWords(*sequences[1], runs[1].Refills(), refills2, *sequences[2],
                                   runs[2].Refills(), refills3, hardware_deposit_);
      runs[1].End(buffers_[1], bits_left_[1], bits - from3, refills2);
      runs[2].End(buffers_[2], bits_left_[2], from3, refills3);
#if defined(__x86_64__)
      if (hardware_deposit_)
        MixBitsHardware(runs, piece, bytes);
      else
#endif
        MixBitsPortable(runs, piece, bytes);
    }
    done += static_cast<std::size_t>(bytes);
  }
}

}  // namespace tesser
