/*
 * Holds a register's state in two copies, the word array and the output sequence, and converts
 * between them on demand. Steps go to the sequence through Output(), which marks the words stale;
 * loads, bit writes and Rotate work on the words and end in StateWritten, which marks the sequence
 * stale. A write that keeps part of the old state must call SyncState first, or it would build on
 * stale words.
 */
#include "crypto/ShiftReg.h"

#include <algorithm>
#include <string>

namespace tesser {
namespace {

// Called inside the base initializer, so a bad n or k throws before the state is built.
int CheckedLength(int n, int k) {
  if (n < 2) throw EShiftRegNoCreate("Shift register length invalid: " + std::to_string(n));
  if (k <= 0 || k > n - 1) throw EShiftRegNoCreate("Shift register mid-tap invalid: " + std::to_string(k));
  return n;
}

}  // namespace

TCustomShiftReg::TCustomShiftReg(int n)
    : TAbstractGenerator(n), state_(n), words_(state_.Words().data()), word_count_(state_.WordCount()) {}

void TCustomShiftReg::SetBit(int i, bool value) {
  SyncState();
  state_.SetBit(i - 1, value);
  StateWritten();
}

void TCustomShiftReg::LoadState(const TBitArray& state) {
  state_.Assign(state);
  StateWritten();
}

void TCustomShiftReg::LoadWords(const std::uint32_t* words) {
  state_.LoadWords(words);
  StateWritten();
}

void TCustomShiftReg::XorState(const TBitArray& state) {
  SyncState();
  state_.XorWith(state);
  StateWritten();
}

void TCustomShiftReg::Clear() {
  std::fill_n(words_, word_count_, 0u);
  StateWritten();
}

TShiftReg::TShiftReg(int n, int k)
    : TCustomShiftReg(CheckedLength(n, k)),
      k_(k),
      width_(std::min(32, k)),
      output_(WindowEndingAt(n - 1)),
      sequence_(n, k) {}

TShiftReg::TShiftReg(const TShiftReg& other) : TShiftReg(other.size_, other.k_) { LoadState(other.State()); }

void TShiftReg::SyncState() const {
  if (words_current_) return;
  sequence_.Save(words_);
  words_current_ = true;
}

void TShiftReg::StateWritten() {
  sequence_current_ = false;
  words_current_ = true;
}

TRegisterSequence& TShiftReg::Sequence() const {
  if (!sequence_current_) {
    sequence_.Load(words_);
    sequence_current_ = true;
  }
  return sequence_;
}

// For n = 607 the window ends at bit 606 and starts at 575, which is word 17 with shift 31. For n
// = 20 it would start at -12, so word 0 is shifted right by 12 instead.
TShiftReg::Window TShiftReg::WindowEndingAt(int bit) {
  const int start = bit - 31;
  if (start < 0) return {0, 31 - bit, true};
  return {start / 32, start % 32, false};
}

std::uint32_t TShiftReg::ReadWindow(const Window& window) const {
  if (window.clipped) return words_[0] >> window.shift;
  const std::uint32_t high = words_[window.word];
  // Shift 0 must return here: the line below would shift by 32, which is undefined, and could read
  // past the last word.
  if (window.shift == 0) return high;
  return (high << window.shift) | (words_[window.word + 1] >> (32 - window.shift));
}

void TShiftReg::ShiftIn(int count, std::uint32_t f) {
  // Runs from the last word down, so that words_[i - 1] still has its old bits when they are
  // carried over.
  for (int i = word_count_ - 1; i > 0; --i)
    words_[i] = (words_[i] >> count) | (words_[i - 1] << (32 - count));
  const std::uint32_t low = f & ((1u << count) - 1u);
  words_[0] = (words_[0] >> count) | (low << (32 - count));
}

// Batches of up to 32 steps at once, as callers count them; the sequence makes them one by one alike.
void TShiftReg::StepBits(int count) {
  if (count <= 0) return;
  if (count >= 32) return StepWord();
  Output().Advance(count);
}

void TShiftReg::StepWord() { Output().Advance(32); }

// The plain primitives are called by name: a stutter register's own StepBits/StepWord check for a
// stutter first, and Step must never do that.
void TShiftReg::Step(int count) {
  if (count <= 0) return;
  Output().Advance(count);
}

std::uint32_t TShiftReg::GetBits(int count) {
  const std::uint32_t word = OutputWord();
  TShiftReg::Step(count);
  return word;
}

std::uint8_t TShiftReg::GetByte() { return static_cast<std::uint8_t>(TShiftReg::GetBits(8)); }

void TShiftReg::SetToPower(int e) {
  Clear();
  const int n = size_;
  // The double remainder brings a negative e into 0..n-1: with n = 607 and k = 105, e = -1 becomes
  // 606 and sets bit 104.
  state_.SetBit(((e % n + n) % n + k_) % n, true);
  StateWritten();
}

void TShiftReg::Rotate(int count) {
  if (count <= 0) return;
  SyncState();
  const int chunk = std::min(size_ - 1, 31);
  const int rest = count % chunk;
  // The window is read anew before each shift, because the bits leaving at s[n-1] are the ones to
  // enter at s[0]. For n = 607 and a count of 100 this makes one shift by 7, then three by 31.
  if (rest != 0) ShiftIn(rest, ReadWindow(output_));
  for (int chunks = count / chunk; chunks > 0; --chunks) ShiftIn(chunk, ReadWindow(output_));
  StateWritten();
}

}  // namespace tesser
