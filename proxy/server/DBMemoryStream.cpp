/*
 * Keeps a growing message in one memory block with a fixed upper limit, and overwrites its bytes
 * before they are released or dropped. Append, Write and a growing SetSize obtain space through
 * MakeRoom, which calls Reallocate when the block is nearly full. Reading has its own position,
 * which appending does not move. Append and Reserve report failure by their result, Seek and
 * SetSize by EStreamError.
 */
#include "proxy/server/DBMemoryStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/SecureWipe.h"

namespace tesser {

TDBMemoryStream::~TDBMemoryStream() { WipeBytes({buffer_.get(), used_}); }

bool TDBMemoryStream::Reallocate(std::size_t capacity) {
  std::unique_ptr<std::uint8_t[]> grown;
  try {
    grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  } catch (const std::bad_alloc&) {
    // The old block is still in place and unchanged, so the stream stays usable after a failed
    // growth.
    return false;
  }
  if (used_ > 0) std::memcpy(grown.get(), buffer_.get(), used_);
  // The old copy must be wiped before the assignment below frees it, or message bytes would stay
  // behind in released memory.
  WipeBytes({buffer_.get(), used_});
  buffer_ = std::move(grown);
  capacity_ = capacity;
  return true;
}

bool TDBMemoryStream::MakeRoom(std::size_t n) {
  // Testing n first keeps cap_ - n from wrapping below zero, and the subtraction avoids a sum that
  // could overflow.
  if (n > cap_ || used_ > cap_ - n) return false;
  const std::size_t needed = used_ + n;
  // Grows only past 0.9 of the capacity, to at least twice the capacity (and at least the growth step
  // beyond what is needed), never past the cap: a message of any size is copied a handful of times, not
  // once per receive. Sizes stay far below a tenth of the address space, so the products cannot overflow.
  if (needed * 10 > capacity_ * 9) {
    // With capacity 1000 and 800 bytes used, adding 150 needs 950, which is past 900, so the block
    // grows to at least 2000 if the cap allows. A block already at the cap is kept, since the
    // needed size was checked against the cap above.
    const std::size_t capacity = std::min(std::max(needed + growth_step_, capacity_ * 2), cap_);
    if (capacity > capacity_ && !Reallocate(capacity)) return false;
  }
  return true;
}

int TDBMemoryStream::Append(const void* data, std::size_t n) {
  if (n == 0) return 1;
  if (!MakeRoom(n)) return 0;
  std::memcpy(buffer_.get() + used_, data, n);
  used_ += n;
  return 1;
}

bool TDBMemoryStream::Reserve(std::size_t n) {
  // A larger request is cut down silently, so true does not promise the full size asked for.
  n = std::min({n, kMaxReserve, cap_});
  if (capacity_ >= n) return true;
  if (!Reallocate(n)) return false;
  growth_step_ = n;
  return true;
}

// The block and its capacity are kept, so refilling the stream needs no new allocation up to that
// size.
void TDBMemoryStream::Clear() {
  WipeBytes({buffer_.get(), used_});
  used_ = 0;
  position_ = 0;
}

std::size_t TDBMemoryStream::Read(void* buffer, std::size_t count) {
  // Seek may leave the position beyond the end; without this test the subtraction below would
  // wrap.
  if (position_ >= used_) return 0;
  const std::size_t n = std::min(count, used_ - position_);
  std::memcpy(buffer, buffer_.get() + position_, n);
  position_ += n;
  return n;
}

std::size_t TDBMemoryStream::Write(const void* buffer, std::size_t count) {
  // Bytes go to the end whatever the read position is, and either all of them are stored or none.
  return Append(buffer, count) ? count : 0;
}

std::int64_t TDBMemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::Current) base = static_cast<std::int64_t>(position_);
  if (origin == SeekOrigin::End) base = Size();
  if ((offset < 0 && base + offset < 0) ||
      (offset > 0 && offset > std::numeric_limits<std::int64_t>::max() - base))
    throw EStreamError("Stream seek error");
  position_ = static_cast<std::size_t>(base + offset);
  return static_cast<std::int64_t>(position_);
}

void TDBMemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw EStreamError("Stream size error");
  const auto wanted = static_cast<std::uint64_t>(size);
  if (wanted <= used_) {
    WipeBytes({buffer_.get() + wanted, used_ - static_cast<std::size_t>(wanted)});
    used_ = static_cast<std::size_t>(wanted);
  } else {
    if (wanted > cap_) throw EStreamError("Stream size error");
    const std::size_t n = static_cast<std::size_t>(wanted) - used_;
    if (!MakeRoom(n)) throw EStreamError("Stream size error");
    // Reallocate leaves new memory uninitialised, so the added range must be zeroed before it
    // becomes readable.
    std::memset(buffer_.get() + used_, 0, n);
    used_ += n;
  }
  position_ = std::min(position_, used_);
}

}  // namespace tesser
