#pragma once
// TCustomBitQueue: a first-in first-out queue of bits kept in a bit array. The newest bit stands at array
// position 0 and the oldest held bit at position count - 1, so a value inserted with n bits is read back
// unchanged by a peek or extract of n bits.
#include <cstdint>
#include <functional>

#include "crypto/BitArray.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EBitQueueInvalidExtract, EBitQueue);
TM_DECLARE_EXCEPTION(EBitQueueInvalidInsert, EBitQueue);
TM_DECLARE_EXCEPTION(EBitQueueInvalidPeek, EBitQueue);
TM_DECLARE_EXCEPTION(EBitQueueOverflow, EBitQueue);
TM_DECLARE_EXCEPTION(EBitQueueUnderflow, EBitQueue);

class TCustomBitQueue : public TBitArray {
 public:
  using TNotifyEvent = std::function<void(TCustomBitQueue& sender)>;

  static constexpr int MaxInsertBits = 31;
  static constexpr int MaxExtractBits = 32;
  static constexpr int LowWaterOff = -1;

  // The capacity is rounded up to a whole number of 32-bit words.
  explicit TCustomBitQueue(int capacity);

  int Capacity() const { return BitCount(); }
  int Count() const { return count_; }
  int LowWater() const { return low_water_; }

  // Appends the low n bits of value, n <= 31.
  virtual void Insert(std::uint32_t value, int n);
  // Appends all 32 bits of value.
  virtual void InsertDWord(std::uint32_t value);
  // The n oldest bits, n <= 32, the oldest in the least significant position.
  virtual std::uint32_t Peek(int n) const;
  // Peek (n), then Discard (n).
  virtual std::uint32_t Extract(int n);
  // Drops the n oldest bits.
  virtual void Discard(int n);
  // 0 is taken as 1, anything above capacity - 1 as capacity - 1; a negative mark turns it off.
  void SetLowWater(int n);

  TNotifyEvent OnEmpty;
  TNotifyEvent OnFull;
  TNotifyEvent OnLowWater;

 private:
  // Appends n bits, 1..32, into room the caller has checked.
  void Append(std::uint32_t value, int n);
  void ShiftHeldBitsUp(int n);
  // Bits [position, position + n) as an integer, the first of them most significant; n is 1..32.
  std::uint32_t ReadField(int position, int n) const;

  int count_ = 0;
  int low_water_ = LowWaterOff;
};

}  // namespace tesser
