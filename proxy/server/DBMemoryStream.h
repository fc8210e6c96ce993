#pragma once
// The router's capture stream: a message captured from a socket, held in memory up to its terminator.
// It grows only when a write would pass 0.9 of its capacity, and then at least doubles (by no less than
// the growth step that Reserve sets) up to its cap, so capturing a message costs time in proportion to
// its size. Memory it lets go of is zeroed first. Writes always append at the end and
// leave the position alone (the capture is read from the start once it is whole).
//
// Failure contract: Append (and so Write) returns 0 and keeps the content as it was when the data would
// pass the stream's cap or memory runs out. Reserve takes at most kMaxReserve bytes (a size a peer
// announced must not allocate gigabytes) and returns false, content intact, when memory runs out. Seek
// before the start and SetSize below 0 or past the cap raise EStreamError.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/Stream.h"

namespace tesser {

class TDBMemoryStream : public Stream {
 public:
  static constexpr std::size_t kMaxReserve = std::size_t{64} << 20;
  static constexpr std::size_t kDefaultCap = std::size_t{128} << 20;

  // Empty, capacity 0, growth step 0.
  TDBMemoryStream() = default;
  // Zeroes what it held: a capture may be a message before its encryption.
  ~TDBMemoryStream() override;
  TDBMemoryStream(const TDBMemoryStream&) = delete;
  TDBMemoryStream& operator=(const TDBMemoryStream&) = delete;

  // Adds n bytes behind the used part: 1, or 0 (nothing changed) past the cap or without memory.
  int Append(const void* data, std::size_t n);
  // Makes room for n bytes (at most kMaxReserve) and makes n the growth step, when capacity is below n.
  bool Reserve(std::size_t n);
  // Zeroes and drops the content; capacity and growth step stay.
  void Clear();

  // The most the stream holds; lowering it below the used size keeps the content but admits no more.
  void SetCap(std::size_t cap) { cap_ = cap; }
  std::size_t Cap() const { return cap_; }

  std::span<const std::uint8_t> Data() const { return {buffer_.get(), used_}; }
  std::string_view View() const { return {reinterpret_cast<const char*>(buffer_.get()), used_}; }
  std::size_t Capacity() const { return capacity_; }
  std::size_t GrowthStep() const { return growth_step_; }

  std::size_t Read(void* buffer, std::size_t count) override;
  // Appends; returns count, or 0 when Append refused.
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(used_); }
  // Cuts the content or pads it with zero bytes.
  void SetSize(std::int64_t size) override;

 private:
  // Room for n more bytes by the growth rule; false past the cap or without memory.
  bool MakeRoom(std::size_t n);
  bool Reallocate(std::size_t capacity);

  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::size_t growth_step_ = 0;
  std::size_t position_ = 0;
  std::size_t cap_ = kDefaultCap;
};

}  // namespace tesser
