#include "crypto/RegisterSequence.h"

#include <algorithm>

namespace tesser {
namespace {

// A batch of new bits per refill, so that draws of a few bits seldom wait for one.
constexpr int kBatchBits = 2048;

}  // namespace

TRegisterSequence::TRegisterSequence(int n, int k)
    : n_(n),
      k_(k),
      tail_(32 * ((n - 1) / 32 + 1) - n),
      state_words_((n - 1) / 32 + 1),
      stutter_offset_(n - 18),
      output_mask_(n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u),
      cursor_(0),
      made_(0),
      // Room for the state, its tail, MaxAhead bits and the slack of word alignment, plus two words that
      // reads past the last bit made may touch.
      bits_(static_cast<std::size_t>((n + tail_ + MaxAhead + 127) / 64 + 1 + kBatchBits / 64 + 2), 0) {
  const std::vector<std::uint32_t> zero(static_cast<std::size_t>(state_words_), 0u);
  Load(zero.data());
}

std::uint64_t TRegisterSequence::Read64(std::int64_t p) const {
  const auto i = static_cast<std::size_t>(p >> 6);
  const int s = static_cast<int>(p & 63);
  return (bits_[i] >> s) | ((bits_[i + 1] << 1) << (63 - s));
}

void TRegisterSequence::Load(const std::uint32_t* words) {
  // The state goes where the bit after it starts a 64-bit word, so that new bits are made whole words.
  const int offset = (32 * state_words_) % 64 == 0 ? 0 : 32;
  const int used = (offset + 32 * state_words_) / 64;
  std::fill_n(bits_.begin(), used, std::uint64_t{0});
  for (int i = 0; i < state_words_; ++i) {
    const int bit = offset + 32 * i;
    bits_[static_cast<std::size_t>(bit / 64)] |= std::uint64_t{words[state_words_ - 1 - i]} << (bit % 64);
  }
  cursor_ = offset + tail_;
  made_ = std::int64_t{used} * 64;
}

void TRegisterSequence::Save(std::uint32_t* words) const {
  for (int w = 0; w < state_words_; ++w) words[w] = Peek(cursor_ + n_ - 32 * (w + 1));
}

void TRegisterSequence::Advance(std::int64_t count) {
  while (count > 0) {
    const int step = static_cast<int>(std::min<std::int64_t>(count, MaxAhead));
    EnsureAhead(step);
    cursor_ += step;
    count -= step;
  }
}

void TRegisterSequence::MakeWords(std::int64_t goal) {
  std::uint64_t* words = bits_.data();
  std::int64_t j = made_ >> 6;
  const std::int64_t end = (goal + 63) >> 6;
  if (k_ >= 64) {
    // Every tap of 64 new bits lies before them: y[64j..64j+63] = y[64j-n..] xor y[64j-k..]. The lower
    // word of each tap is the upper one of the step before, kept in a register: with n = 127 the upper
    // word of a tap is the word made just before, and a vector loop would stall on reading it back.
    const std::uint64_t* a = words + ((64 * j - n_) >> 6);
    const std::uint64_t* b = words + ((64 * j - k_) >> 6);
    const int shift_n = static_cast<int>((64 * j - n_) & 63), shift_k = static_cast<int>((64 * j - k_) & 63);
    std::uint64_t a_low = a[0], b_low = b[0];
    for (; j < end; ++j, ++a, ++b) {
      const std::uint64_t a_high = a[1], b_high = b[1];
      words[j] = ((a_low >> shift_n) | ((a_high << 1) << (63 - shift_n))) ^
                 ((b_low >> shift_k) | ((b_high << 1) << (63 - shift_k)));
      a_low = a_high;
      b_low = b_high;
    }
  } else {
    // Pieces no wider than k, so that each piece reads only bits made before it (32 at a time for 89/51).
    const int width = static_cast<int>(std::bit_floor(static_cast<unsigned>(k_)));
    const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    for (; j < end; ++j) {
      words[j] = 0;
      for (int o = 0; o < 64; o += width)
        words[j] |= ((Read64(64 * j + o - n_) ^ Read64(64 * j + o - k_)) & mask) << o;
    }
  }
  made_ = end * 64;
}

void TRegisterSequence::MakeAhead(int ahead) {
  const std::int64_t target = cursor_ + n_ + ahead;
  const auto capacity = static_cast<std::int64_t>(bits_.size() - 2) * 64;
  if (std::max(target, made_ + kBatchBits) > capacity) {
    // Keep the words from the tail bits on; the words before them are no part of the state.
    const std::int64_t drop = (cursor_ - tail_) >> 6;
    const std::int64_t keep = (made_ >> 6) - drop;
    std::copy_n(bits_.begin() + drop, keep, bits_.begin());
    cursor_ -= 64 * drop;
    made_ -= 64 * drop;
  }
  MakeWords(std::min(std::max(target, made_ + kBatchBits), capacity));
}

// The stutter test of draw i of a run reads the bits at p_i + n - 18 and p_i + n - 11, where p_i is the
// run's start plus i draws plus the stutters d_i so far. The window of test results from the start plus i
// draws does not depend on d_i, so it is read ahead; only picking bit d_i of it waits for the previous
// draw. A run ends after 16 draws, so d_i (and 32 + d_i for the draw after) stays inside the 57 bits a
// window read holds. Returns the cursor after the draws.
[[gnu::always_inline]] inline void WordRun(const std::uint8_t* bytes, std::int64_t& p,
                                           std::int64_t stutter_offset, std::uint32_t* out, int run) {
  std::int64_t d = 0;
  // One window of test results serves two draws: the second one's tests lie 32 bits on.
  for (int j = 0; j < run; j += 2) {
    const std::int64_t q = p + std::int64_t{32} * j;
    const std::uint64_t taps = TRegisterSequence::Peek64(bytes, q + stutter_offset);
    const std::uint64_t due = ~(taps | (taps >> 7));
    d += static_cast<std::int64_t>((due >> d) & 1u);
    out[j] = static_cast<std::uint32_t>(TRegisterSequence::Peek64(bytes, q + d));
    if (j + 1 == run) break;
    d += static_cast<std::int64_t>((due >> (32 + d)) & 1u);
    out[j + 1] = static_cast<std::uint32_t>(TRegisterSequence::Peek64(bytes, q + 32 + d));
  }
  p += std::int64_t{32} * run + d;
}

// Runs of two registers side by side, as for bytes below.
[[gnu::always_inline]] inline void TRegisterSequence::WordRuns(TWordDraws& a, TWordDraws& b) {
  constexpr int kRun = 16;
  int i = 0;
  for (; i + kRun <= a.count && i + kRun <= b.count; i += kRun) {
    WordRun(a.bytes, a.p, a.stutter_offset, a.out + i, kRun);
    WordRun(b.bytes, b.p, b.stutter_offset, b.out + i, kRun);
  }
  for (TWordDraws* r : {&a, &b})
    for (int j = i; j < r->count; j += kRun)
      WordRun(r->bytes, r->p, r->stutter_offset, r->out + j, std::min(kRun, r->count - j));
}

// Six draws from one read of the output bits and one of the stutter taps: they span at most 6 x 9 = 54
// bits, within the 57 that a read holds. The i-th draw goes to out[at[i]].
[[gnu::always_inline]] inline void ByteRun(const std::uint8_t* bytes, std::int64_t& p,
                                           std::int64_t stutter_offset, const std::uint8_t* at,
                                           std::uint8_t* out) {
  constexpr int kRun = 6;
  const std::uint64_t output = TRegisterSequence::Peek64(bytes, p);
  const std::uint64_t taps = TRegisterSequence::Peek64(bytes, p + stutter_offset);
  const std::uint64_t due = ~(taps | (taps >> 7));
  int d = 0;
  for (int j = 0; j < kRun; ++j) {
    d += static_cast<int>((due >> (8 * j + d)) & 1u);
    out[at[j]] = static_cast<std::uint8_t>(output >> (8 * j + d));
  }
  p += 8 * kRun + d;
}

[[gnu::always_inline]] inline void ByteDraw(const std::uint8_t* bytes, std::int64_t& p,
                                            std::int64_t stutter_offset, std::uint8_t at, std::uint8_t* out) {
  p += (TRegisterSequence::Peek64(bytes, p + stutter_offset) & 0x81u) == 0;
  out[at] = static_cast<std::uint8_t>(TRegisterSequence::Peek64(bytes, p));
  p += 8;
}

// Runs of two registers side by side: each run's chain of stutter counts waits on itself only, so the
// processor works on both at once.
[[gnu::always_inline]] inline void TRegisterSequence::ByteRuns(TByteDraws& a, TByteDraws& b,
                                                               std::uint8_t* out) {
  constexpr int kRun = 6;
  int i = 0;
  for (; i + kRun <= a.count && i + kRun <= b.count; i += kRun) {
    ByteRun(a.bytes, a.p, a.stutter_offset, a.at + i, out);
    ByteRun(b.bytes, b.p, b.stutter_offset, b.at + i, out);
  }
  for (TByteDraws* r : {&a, &b}) {
    int j = i;
    for (; j + kRun <= r->count; j += kRun) ByteRun(r->bytes, r->p, r->stutter_offset, r->at + j, out);
    for (; j < r->count; ++j) ByteDraw(r->bytes, r->p, r->stutter_offset, r->at[j], out);
  }
}

namespace {

// The same runs compiled for the processor's shifts by a register (BMI2), which need no shift count in
// CL: about a quarter fewer instructions a draw.
#if defined(__x86_64__)
[[gnu::target("bmi2")]] void WordRunsBmi2(TRegisterSequence::TWordDraws& a,
                                          TRegisterSequence::TWordDraws& b) {
  TRegisterSequence::WordRuns(a, b);
}
[[gnu::target("bmi2")]] void ByteRunsBmi2(TRegisterSequence::TByteDraws& a, TRegisterSequence::TByteDraws& b,
                                          std::uint8_t* out) {
  TRegisterSequence::ByteRuns(a, b, out);
}
#endif

}  // namespace

void TRegisterSequence::DrawWords(TRegisterSequence& a, std::uint32_t* out_a, int count_a,
                                  TRegisterSequence& b, std::uint32_t* out_b, int count_b, bool bmi2) {
  a.EnsureAhead(33 * count_a + 1);
  b.EnsureAhead(33 * count_b + 1);
  TWordDraws da{a.Bytes(), a.cursor_, a.stutter_offset_, out_a, count_a};
  TWordDraws db{b.Bytes(), b.cursor_, b.stutter_offset_, out_b, count_b};
#if defined(__x86_64__)
  if (bmi2)
    WordRunsBmi2(da, db);
  else
#endif
    WordRuns(da, db);
  (void)bmi2;
  a.cursor_ = da.p;
  b.cursor_ = db.p;
}

void TRegisterSequence::DrawWords(std::uint32_t* out, int count, bool bmi2) {
  EnsureAhead(33 * count + 1);
  TWordDraws draws{Bytes(), cursor_, stutter_offset_, out, count};
  TWordDraws none{nullptr, 0, 0, nullptr, 0};
#if defined(__x86_64__)
  if (bmi2)
    WordRunsBmi2(draws, none);
  else
#endif
    WordRuns(draws, none);
  (void)bmi2;
  cursor_ = draws.p;
}

void TRegisterSequence::DrawBytes(TRegisterSequence& a, const std::uint8_t* at_a, int count_a,
                                  TRegisterSequence& b, const std::uint8_t* at_b, int count_b,
                                  std::uint8_t* out, bool bmi2) {
  a.EnsureAhead(9 * count_a + 1);
  b.EnsureAhead(9 * count_b + 1);
  TByteDraws da{a.Bytes(), a.cursor_, a.stutter_offset_, at_a, count_a};
  TByteDraws db{b.Bytes(), b.cursor_, b.stutter_offset_, at_b, count_b};
#if defined(__x86_64__)
  if (bmi2)
    ByteRunsBmi2(da, db, out);
  else
#endif
    ByteRuns(da, db, out);
  (void)bmi2;
  a.cursor_ = da.p;
  b.cursor_ = db.p;
}

}  // namespace tesser
