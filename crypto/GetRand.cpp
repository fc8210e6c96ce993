/*
 * Turns cursor movement into bytes in a ring that starts out filled from a start-up source. The
 * timer's tick writes at write_ and GetEntropy copies from read_ into a separate output buffer, so
 * later ticks do not alter bytes already handed out.
 */
#include "crypto/GetRand.h"

#include <algorithm>

#include "crypto/SystemRandom.h"

namespace tesser {

TGatherEntropy::TGatherEntropy(IPulseTimer& timer, ICursorPosition& cursor)
    : TGatherEntropy(timer, cursor, SystemRandomBytes) {}

TGatherEntropy::TGatherEntropy(IPulseTimer& timer, ICursorPosition& cursor, const TStartupByteSource& startup)
    : timer_(timer), cursor_(cursor) {
  // The first output seeds engines at once, before any cursor sample: it must not be guessable.
  startup(std::span(ring_).first(StartupBytes));
  timer_.Start(PulseInterval, [this] { SampleCursor(); });
}

// The tick holds a pointer to this object, so the timer is stopped before the members go.
TGatherEntropy::~TGatherEntropy() { timer_.Stop(); }

void TGatherEntropy::SampleCursor() {
  const TCursorPoint p = cursor_.Current();
  if (p != last_) {
    if (write_ < RingSize) {
      ring_[static_cast<std::size_t>(write_)] = static_cast<std::uint8_t>(
          static_cast<std::uint32_t>(p.x) << 4 | (static_cast<std::uint32_t>(p.y) & 15u));
      ++write_;
    } else {
      // A move that finds the ring full only rewinds the position; its own sample is not stored.
      write_ = 0;
    }
    last_ = p;
  }
  if (OnPulse) OnPulse(*this);
}

std::span<const std::uint8_t> TGatherEntropy::GetEntropy() {
  int start = read_;
  if (write_ < read_) {
    output_size_ = RingSize - read_;
    if (output_size_ > MaxOutput) {
      output_size_ = MaxOutput;
      read_ += MaxOutput;
      if (read_ > RingSize - MaxOutput) read_ = 0;
    } else {
      read_ = 0;
    }
  } else {
    output_size_ = write_ - read_;
    if (output_size_ > MaxOutput) {
      output_size_ = MaxOutput;
      read_ += MaxOutput;
    } else if (read_ >= MaxOutput) {
      // Nothing new since the last call: hand out the last bytes written again.
      output_size_ = MaxOutput;
      // Not negative, as write_ >= read_ >= 100 here. With both at 200, bytes 100 to 199 are
      // returned.
      start = write_ - MaxOutput;
    }
  }
  const auto first = ring_.begin() + start;
  std::copy(first, first + output_size_, output_.begin());
  return std::span(output_).first(static_cast<std::size_t>(output_size_));
}

}  // namespace tesser
