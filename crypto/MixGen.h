#pragma once
// The mixture generator, the keystream of the system: three stutter registers, of which the first
// decides bit by bit whether the next output bit comes from the second or the third. It is keyed from
// a key whose subkeys become the register states, and can regenerate registers 2 and 3 from register 1
// alone (Reseed).
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "crypto/AbstGen.h"
#include "crypto/CryptoErrors.h"
#include "crypto/Key.h"
#include "crypto/StutGen.h"

namespace tesser {

TM_DECLARE_EXCEPTION(ES3MixGen, EMixGen);
TM_DECLARE_EXCEPTION(ES3MixGenCreateBadCount, ES3MixGen);
TM_DECLARE_EXCEPTION(ES3MixGenNoCreate, ES3MixGen);
TM_DECLARE_EXCEPTION(ES3MixGenInvalidDWORD, ES3MixGen);

class TMixtureGenerator : public TAbstractGenerator {
 public:
  static constexpr int MaxRegisters = 5;

  // The generator size is TotalSize (sizes); every bit buffer starts empty.
  TMixtureGenerator(int count, TGeneratorSizes sizes);

  // The sum of n over the members of a set.
  static int TotalSize(TGeneratorSizes sizes);

  int RegisterCount() const { return count_; }
  // Register i (1-based).
  TStutterShiftReg& Register(int i) { return *registers_[i - 1]; }
  const TStutterShiftReg& Register(int i) const { return *registers_[i - 1]; }
  // Register i's buffered bits and how many of them are left.
  std::uint32_t BitBuffer(int i) const { return buffers_[i - 1]; }
  int BitsLeft(int i) const { return bits_left_[i - 1]; }

  virtual void LoadKey(const TKey& key) = 0;
  virtual void SaveKey(TKey& key) const = 0;
  virtual void Reseed() = 0;

  bool GetBit(int) const override { return false; }
  void SetBit(int, bool) override {}
  // Draws count output bits through GetBits and discards them.
  void Step(int count) override;

 protected:
  int count_;
  std::array<std::uint32_t, MaxRegisters> buffers_{};
  std::array<int, MaxRegisters> bits_left_{};
  std::array<std::unique_ptr<TStutterShiftReg>, MaxRegisters> registers_;
};

class TS3MixtureGenerator : public TMixtureGenerator {
 public:
  // Registers 1..3 from the members largest first. ES3MixGenCreateBadCount unless count is 3 and the
  // set has exactly three members.
  TS3MixtureGenerator(int count, TGeneratorSizes sizes);

  TGeneratorSizes Sizes() const { return sizes_; }
  // Register i's batch size for its bit buffer: min(32, n).
  int ChunkSize(int i) const { return chunks_[i - 1]; }

  // Register i's state := subkey i, i = 1..3; every bit buffer emptied.
  void LoadKey(const TKey& key) override;
  // Subkey i := register i's state.
  void SaveKey(TKey& key) const override;
  // Registers 2 and 3 from bits drawn off register 1, whose state is then restored. The bit buffers
  // stay as they are.
  void Reseed() override;

  // count (<= 32) mixture bits, the first drawn in the least significant position.
  std::uint32_t GetBits(int count) override;
  // One selector bit, then 8 bits straight from register 2 or 3 through its own GetBits, bypassing
  // (and leaving) that register's bit buffer.
  std::uint8_t GetByte() override;
  // As GetByte with 32 bits.
  virtual std::uint32_t GetDWord();

  // out[j] := GetByte () (gByte) or the low byte of GetBits (8) (gBit), j = 0, 1, ...: the same draws in
  // the same order, made in batches. A subclass's own GetByte / GetBits are not called.
  void KeyBytes(std::span<std::uint8_t> out, TGranularity granularity);

  // The processor's BMI2 instructions (PDEP merges the two registers' bits, shifts by a register draw
  // them) where they are fast; the portable code gives the same bits. A request for them on a processor
  // without them is ignored.
  static bool HardwareDepositAvailable();
  void UseHardwareDeposit(bool use) { hardware_deposit_ = use && HardwareDepositAvailable(); }
  bool HardwareDepositInUse() const { return hardware_deposit_; }

 private:
  // The next count (<= 32) buffered bits of the register in slot 0..2, the first the least significant,
  // refilling the buffer through the register's own GetBits.
  std::uint32_t RegisterBits(int slot, int count);
  std::uint32_t DrawDirect(int bits);
  int Ones(std::uint64_t v) const;
  // Deposits the low bits of value at the set bits of mask.
  std::uint64_t Deposit(std::uint64_t value, std::uint64_t mask) const;
  void KeyBytesOneByOne(std::span<std::uint8_t> out, TGranularity granularity);

  TGeneratorSizes sizes_;
  std::array<int, 3> chunks_{};
  bool hardware_deposit_ = HardwareDepositAvailable();
};

}  // namespace tesser
