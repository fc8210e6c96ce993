/*
 * Runs the queue by moving bits instead of indices: an insert shifts the held bits towards higher
 * positions and writes the new ones at the top of word 0, while removal just lowers count_. Bits
 * past count_ are stale but never read, since Peek is bounded by the count. Inserting 5 in three
 * bits and then 2 in two bits leaves 10101 at the front, and Peek(3) reads positions 2 to 4,
 * giving 5 again.
 */
#include "crypto/BitQueue.h"

#include <string>

namespace tesser {
namespace {

// 33 becomes 64. Zero and negative values pass through unchanged so that the base constructor
// rejects them.
int RoundUpToWords(int capacity) { return capacity > 0 ? TBitArray::WordCountFor(capacity) * 32 : capacity; }

}  // namespace

TCustomBitQueue::TCustomBitQueue(int capacity) : TBitArray(RoundUpToWords(capacity)) {}

void TCustomBitQueue::Insert(std::uint32_t value, int n) {
  if (n < 0 || n > MaxInsertBits)
    throw EBitQueueInvalidInsert(std::to_string(n) + " exceeds max " + std::to_string(MaxInsertBits) +
                                 " queue insertion bits");
  if (n > Capacity() - count_) throw EBitQueueOverflow("Bit queue overflow");
  // Zero bits must not reach the shift, which would then move a word by 32, undefined in C++.
  if (n > 0) Append(value, n);
}

void TCustomBitQueue::InsertDWord(std::uint32_t value) {
  if (32 > Capacity() - count_) throw EBitQueueOverflow("Bit queue overflow");
  Append(value, 32);
}

std::uint32_t TCustomBitQueue::Peek(int n) const {
  if (n > count_) throw EBitQueueInvalidPeek("Not enough bits in queue for peek");
  if (n < 0 || n > MaxExtractBits)
    throw EBitQueueInvalidPeek(std::to_string(n) + " exceeds max " + std::to_string(MaxExtractBits) +
                               " queue peek bits");
  return n == 0 ? 0 : ReadField(count_ - n, n);
}

std::uint32_t TCustomBitQueue::Extract(int n) {
  if (n > count_) throw EBitQueueUnderflow("Bit queue underflow");
  if (n < 0 || n > MaxExtractBits)
    throw EBitQueueInvalidExtract(std::to_string(n) + " exceeds max " + std::to_string(MaxExtractBits) +
                                  " queue extraction bits");
  // Read before Discard, whose handlers may insert and so shift the bits.
  const std::uint32_t value = Peek(n);
  Discard(n);
  return value;
}

void TCustomBitQueue::Discard(int n) {
  if (n < 0 || n > count_) throw EBitQueueUnderflow("Bit queue underflow");
  count_ -= n;
  // The count is already lowered when handlers run. If this one refills the queue, the test below
  // sees the new count and OnEmpty stays silent.
  if (low_water_ != LowWaterOff && count_ <= low_water_ && OnLowWater) OnLowWater(*this);
  if (count_ == 0 && OnEmpty) OnEmpty(*this);
}

void TCustomBitQueue::SetLowWater(int n) {
  if (n < 0) {
    low_water_ = LowWaterOff;
    return;
  }
  if (n == 0) n = 1;
  low_water_ = n > Capacity() - 1 ? Capacity() - 1 : n;
}

void TCustomBitQueue::Append(std::uint32_t value, int n) {
  ShiftHeldBitsUp(n);
  // 32 bits need their own branch because 1u << 32 is undefined.
  if (n == 32)
    Words()[0] = value;
  else
    Words()[0] |= (value & ((1u << n) - 1u)) << (32 - n);
  count_ += n;
  if (count_ == Capacity() && OnFull) OnFull(*this);
}

void TCustomBitQueue::ShiftHeldBitsUp(int n) {
  auto words = Words();
  // Only the words that hold bits, or will after the shift, need to move.
  const int used = WordCountFor(count_ + n);
  if (n == 32) {
    for (int w = used - 1; w > 0; --w) words[w] = words[w - 1];
    words[0] = 0;
    return;
  }
  // Goes from the last word down, so words[w - 1] still holds its old value when its low n bits
  // are carried over.
  for (int w = used - 1; w > 0; --w) words[w] = (words[w] >> n) | (words[w - 1] << (32 - n));
  words[0] >>= n;
}

std::uint32_t TCustomBitQueue::ReadField(int position, int n) const {
  const auto words = Words();
  const auto w = static_cast<std::size_t>(position / 32);
  const std::uint64_t high = words[w];
  const std::uint64_t low = w + 1 < words.size() ? words[w + 1] : 0;
  // Joining two words lets a field cross a boundary: position 30 with n = 4 takes two bits from
  // each.
  const std::uint64_t window = (high << 32 | low) << (position % 32);
  return static_cast<std::uint32_t>(window >> (64 - n));
}

}  // namespace tesser
