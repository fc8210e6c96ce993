#pragma once
// The keystream as first written, a word-shifting register and a mixture drawn bit by bit: kept in the
// tests as the reference that the batched registers, mixture and combiner are checked against.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "crypto/AbstGen.h"
#include "crypto/BitArray.h"
#include "crypto/Key.h"
#include "crypto/SwapTabl.h"

namespace tesser::testing::reference {

// Every step shifts every word of the state; up to 32 steps in one shift.
class RefShiftReg {
 public:
  RefShiftReg(int n, int k);
  virtual ~RefShiftReg() = default;

  int Length() const { return n_; }
  int MidTap() const { return k_; }
  const TCustomBitArray& State() const { return state_; }
  void LoadState(const TBitArray& state) { state_.Assign(state); }
  void SetBit(int i, bool value) { state_.SetBit(i - 1, value); }
  bool GetBit(int i) const { return state_.GetBit(i - 1); }

  std::uint32_t OutputWord() const { return ReadWindow(output_); }
  void Step(int count);
  void StepBits(int count);
  void StepWord();
  virtual std::uint32_t GetBits(int count);

 private:
  struct Window {
    int word;
    int shift;
    bool clipped;
  };
  static Window WindowEndingAt(int bit);
  std::uint32_t ReadWindow(const Window& window) const;
  void ShiftIn(int count, std::uint32_t f);

  int n_;
  int k_;
  int width_;
  Window output_;
  Window tap_;

 protected:
  TCustomBitArray state_;
  std::uint32_t* words_;
  int word_count_;
};

class RefStutterShiftReg : public RefShiftReg {
 public:
  using RefShiftReg::RefShiftReg;
  void CheckedStepBits(int count);
  void CheckedStepWord();
  void StepChecked(int count);
  std::uint32_t GetBits(int count) override;

 private:
  void CheckStutter();
};

// The mixture generator with one call chain per output bit.
class RefMixtureGenerator : public TAbstractGenerator {
 public:
  explicit RefMixtureGenerator(TGeneratorSizes sizes);

  RefStutterShiftReg& Register(int i) { return *registers_[static_cast<std::size_t>(i - 1)]; }
  std::uint32_t BitBuffer(int i) const { return buffers_[static_cast<std::size_t>(i - 1)]; }
  int BitsLeft(int i) const { return bits_left_[static_cast<std::size_t>(i - 1)]; }

  void LoadKey(const TKey& key);
  void Reseed();

  bool GetBit(int) const override { return false; }
  void SetBit(int, bool) override {}
  void Step(int count) override;
  std::uint32_t GetBits(int count) override;
  std::uint8_t GetByte() override;
  std::uint32_t GetDWord();

 private:
  std::uint32_t RegisterBit(int i);

  std::array<std::unique_ptr<RefStutterShiftReg>, 3> registers_;
  std::array<std::uint32_t, 3> buffers_{};
  std::array<int, 3> bits_left_{};
  std::array<int, 3> chunks_{};
};

// The combiner over the reference generator, one key byte per call.
class RefCombiner {
 public:
  explicit RefCombiner(RefMixtureGenerator& generator);

  TGranularity Granularity = gByte;
  void SetBufferSize(std::int32_t v) { buffer_size_ = ((v - 1) / 256 + 1) * 256; }

  std::uint32_t EncryptBuffer(std::span<std::uint8_t> buffer);
  std::uint32_t DecryptBuffer(std::span<std::uint8_t> buffer);

 private:
  enum class Direction { Encrypt, Decrypt };
  void ProcessChunk(Direction direction, std::uint32_t& reg, std::span<std::uint8_t> chunk);
  std::uint32_t ProcessBuffer(Direction direction, std::span<std::uint8_t> buffer);
  std::uint8_t KeyByte();

  RefMixtureGenerator& generator_;
  TSwapTable table_;
  std::int32_t buffer_size_ = 4096;
  std::uint8_t skip_mask_ = 15;
};

}  // namespace tesser::testing::reference
