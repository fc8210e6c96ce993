#pragma once
// Linear feedback shift registers over the trinomial x^n + x^k + 1: the keystream engine under the
// mixture generator, and the multiplier by powers of x under the field arithmetic.
//
// State bits s[0..n-1] are bits 0..n-1 of the state array; the tail bits s[n..32W-1] follow them in the
// last word. A single step computes f := s[n-1] xor s[k-1], moves every bit of every word one position
// up (tail included, the top bit of the last word lost) and sets s[0] := f. The steps run on the
// register's output sequence (RegisterSequence.h), which leaves exactly the same words, tail bits
// included; the state's words are brought up to date when they are read.
#include <cstdint>

#include "crypto/AbstGen.h"
#include "crypto/BitArray.h"
#include "crypto/CryptoErrors.h"
#include "crypto/RegisterSequence.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EShiftRegNoCreate, EShiftReg);

// A register with a state of n bits, which it owns. The state starts zeroed; users load or set it
// before drawing output.
class TCustomShiftReg : public TAbstractGenerator {
 public:
  explicit TCustomShiftReg(int n);
  TCustomShiftReg(const TCustomShiftReg&) = delete;
  TCustomShiftReg& operator=(const TCustomShiftReg&) = delete;

  int Length() const { return size_; }
  const TCustomBitArray& State() const {
    SyncState();
    return state_;
  }

  // Register bits are 1-based: register bit i is state bit i - 1.
  bool GetBit(int i) const override { return State().GetBit(i - 1); }
  void SetBit(int i, bool value) override;

  // The source needs at least n bits; its words are copied, tail bits included.
  void LoadState(const TBitArray& state);
  void LoadWords(const std::uint32_t* words);
  void XorState(const TBitArray& state);
  void Clear();

 protected:
  // Brings state_ up to date, for a subclass that keeps the state elsewhere while it steps.
  virtual void SyncState() const {}
  // state_ was written.
  virtual void StateWritten() {}

  mutable TCustomBitArray state_;
  std::uint32_t* words_;  // the state's words
  int word_count_;
};

class TShiftReg : public TCustomShiftReg {
 public:
  // EShiftRegNoCreate for n < 2 or k outside 1..n-1.
  TShiftReg(int n, int k);
  // CreateCopy: the other register's n and k, then its state.
  TShiftReg(const TShiftReg& other);
  TShiftReg& operator=(const TShiftReg&) = delete;

  int MidTap() const { return k_; }
  // The widest batch of steps whose taps read no bit written in the same batch: min(32, k).
  int StepWidth() const { return width_; }

  // s[n-32..n-1] as an integer, s[n-1] the least significant bit: bit j is the bit that the (j+1)-th
  // coming step moves past position n - 1. Positions below 0 (n < 32) read as 0.
  std::uint32_t OutputWord() const { return Sequence().OutputWord(); }

  // count single steps.
  void Step(int count) override;
  // count single steps at once, 1 <= count <= StepWidth().
  void StepBits(int count);
  // 32 single steps at once (only valid when StepWidth() is 32).
  void StepWord();

  // The output word, then Step (count): the low count bits are the next count output bits.
  std::uint32_t GetBits(int count) override;
  // GetBits (8) of this class, never a subclass's.
  std::uint8_t GetByte() override;

  // The field element x^e: all words zero, then state bit (e + k) mod n set.
  void SetToPower(int e);
  void SetToOne() { SetToPower(0); }
  void SetToX() { SetToPower(1); }
  // Rotates s[0..n-1] cyclically up by count positions (s[i] := s[i - count mod n]).
  void Rotate(int count);

  // The output sequence, for draws in batches; the state's words follow it when they are next read.
  TRegisterSequence& Output() {
    TRegisterSequence& sequence = Sequence();
    words_current_ = false;
    return sequence;
  }

 protected:
  void SyncState() const override;
  void StateWritten() override;
  // The sequence, loaded from the words when they were written last.
  TRegisterSequence& Sequence() const;

 private:
  // Where a 32-bit window ending at a state bit starts: word index and left shift, or, for a window
  // that begins before bit 0, the right shift of word 0.
  struct Window {
    int word;
    int shift;
    bool clipped;
  };
  static Window WindowEndingAt(int bit);
  std::uint32_t ReadWindow(const Window& window) const;
  // Moves every bit up by count (1..31) positions and puts the low count bits of f into s[0..count-1],
  // the most significant of them into s[0].
  void ShiftIn(int count, std::uint32_t f);

  int k_;
  int width_;
  Window output_;
  // Which copy holds the state: the words, the sequence, or both.
  mutable TRegisterSequence sequence_;
  mutable bool sequence_current_ = false;
  mutable bool words_current_ = true;
};

}  // namespace tesser
