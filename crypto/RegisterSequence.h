#pragma once
// A shift register held as its output sequence. With y[t] the bit that the (t+1)-th single step moves
// past position n - 1, the register over x^n + x^k + 1 obeys y[t + n] = y[t] xor y[t + n - k], so the
// sequence is made many bits at a time into a buffer ahead of a cursor t, and a step only moves the cursor.
// The register's state at t is a window of that buffer: s[i] = y[t + n - 1 - i], the tail bits s[n..] being
// the bits that left last. State word w is so the 32 bits from y[t + n - 32 (w + 1)] on, the first of them
// its least significant bit, and the state loads and saves without moving single bits.
//
// Nothing here raises; the register classes check their arguments.
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tesser {

class TRegisterSequence {
 public:
  // The most bits beyond the state that MakeAhead makes at one call.
  static constexpr int MaxAhead = 8192;

  // n >= 2 and 1 <= k < n (checked by the register). The state starts all zero.
  TRegisterSequence(int n, int k);

  int Length() const { return n_; }

  // The state's words (the tail bits included), word 0 first.
  void Load(const std::uint32_t* words);
  void Save(std::uint32_t* words) const;

  // Makes sure that the bits up to the state's end plus ahead (<= MaxAhead) are made.
  void EnsureAhead(int ahead) {
    if (made_ < cursor_ + n_ + ahead) MakeAhead(ahead);
  }

  // The next 32 output bits (bits past n read as 0 when n < 32), the first the least significant.
  std::uint32_t OutputWord() const { return Peek(cursor_) & output_mask_; }
  // s[10] and s[17] both zero: the stutter register takes an extra step.
  bool StutterDue() const { return (Peek(cursor_ + stutter_offset_) & 0x81u) == 0; }

  // count single steps.
  void Advance(std::int64_t count);

  // The checked draw of a stutter register: a step when the stutter is due, then the output word, of
  // which count (<= 32) bits are passed. Needs count + 1 bits made ahead (EnsureAhead).
  std::uint32_t Draw(int count) {
    const std::int64_t at = cursor_ + static_cast<std::int64_t>(StutterDue());
    cursor_ = at + count;
    return Peek(at) & output_mask_;
  }

  // For registers of 32 bits or more; bmi2 runs code for the processor's BMI2 shifts, which the caller
  // has found it to have (the same draws):
  // count checked draws of 32 bits; count <= MaxAhead / 33.
  void DrawWords(std::uint32_t* out, int count, bool bmi2);
  // Those of two registers at once (their chains are independent).
  static void DrawWords(TRegisterSequence& a, std::uint32_t* out_a, int count_a, TRegisterSequence& b,
                        std::uint32_t* out_b, int count_b, bool bmi2);
  // Checked draws of 8 bits from two registers at once (their chains are independent): count_a from a,
  // the i-th into out[at_a[i]], and count_b from b into out[at_b[i]]; counts <= MaxAhead / 9.
  static void DrawBytes(TRegisterSequence& a, const std::uint8_t* at_a, int count_a, TRegisterSequence& b,
                        const std::uint8_t* at_b, int count_b, std::uint8_t* out, bool bmi2);

  // The loops of DrawWords and DrawBytes: the draws of two registers, each from its cursor p, which
  // they move on.
  struct TWordDraws {
    const std::uint8_t* bytes;
    std::int64_t p;
    std::int64_t stutter_offset;
    std::uint32_t* out;
    int count;
  };
  static void WordRuns(TWordDraws& a, TWordDraws& b);
  struct TByteDraws {
    const std::uint8_t* bytes;
    std::int64_t p;
    std::int64_t stutter_offset;
    const std::uint8_t* at;
    int count;
  };
  static void ByteRuns(TByteDraws& a, TByteDraws& b, std::uint8_t* out);

  // At least 57 bits from bit p on, the first the least significant.
  static std::uint64_t Peek64(const std::uint8_t* bytes, std::int64_t p) {
    std::uint64_t v;
    std::memcpy(&v, bytes + (p >> 3), sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v >> (p & 7);
  }

 private:
  // At least 32 bits from bit p on (57 when they are there), the first the least significant.
  std::uint32_t Peek(std::int64_t p) const { return static_cast<std::uint32_t>(Peek64(Bytes(), p)); }
  const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(bits_.data()); }
  // 64 bits from bit p on.
  std::uint64_t Read64(std::int64_t p) const;
  void MakeAhead(int ahead);
  // Makes the words up to bit goal; made_ moves past them.
  void MakeWords(std::int64_t goal);
  // Draws of width bits from the cursor p, in runs that keep the stutter test off the chain of
  // dependent loads.
  template <int Width, typename Out>
  static std::int64_t DrawRun(const std::uint8_t* bytes, std::int64_t p, std::int64_t stutter_offset,
                              Out* out, int count);

  int n_;
  int k_;
  int tail_;            // 32 x words - n
  int state_words_;     // (n - 1) div 32 + 1
  int stutter_offset_;  // n - 18: s[17] and, 7 bits later, s[10]
  std::uint32_t output_mask_;
  std::int64_t cursor_;  // the bit of y[t]
  std::int64_t made_;    // bits made so far; a multiple of 64
  std::vector<std::uint64_t> bits_;
};

}  // namespace tesser
