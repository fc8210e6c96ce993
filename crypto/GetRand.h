#pragma once
// TGatherEntropy: samples the cursor on every 100 ms pulse into a ring of bytes that seeds the random
// generator; its pulse also drives periodic work elsewhere. The timer and the cursor are injected, so the
// core runs without a user interface.
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tesser {

// A repeating timer that calls back on the thread that started it.
class IPulseTimer {
 public:
  virtual ~IPulseTimer() = default;
  virtual void Start(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
  virtual void Stop() = 0;
};

struct TCursorPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TCursorPoint&) const = default;
};

class ICursorPosition {
 public:
  virtual ~ICursorPosition() = default;
  virtual TCursorPoint Current() const = 0;
};

// Fills the buffer with unpredictable bytes at start-up.
using TStartupByteSource = std::function<void(std::span<std::uint8_t>)>;

class TGatherEntropy {
 public:
  static constexpr std::chrono::milliseconds PulseInterval{100};
  static constexpr int RingSize = 2000;
  static constexpr int MaxOutput = 100;
  static constexpr int StartupBytes = 102;
  static constexpr int FirstWritePosition = 50;

  using TNotifyEvent = std::function<void(TGatherEntropy& sender)>;

  // Starts the timer; the timer and the cursor must outlive the gatherer. The default start-up source is
  // the operating system's.
  TGatherEntropy(IPulseTimer& timer, ICursorPosition& cursor);
  TGatherEntropy(IPulseTimer& timer, ICursorPosition& cursor, const TStartupByteSource& startup);
  ~TGatherEntropy();
  TGatherEntropy(const TGatherEntropy&) = delete;
  TGatherEntropy& operator=(const TGatherEntropy&) = delete;

  // The next bytes of the ring, at most 100; valid until the next call.
  std::span<const std::uint8_t> GetEntropy();
  int Outputsize() const { return output_size_; }

  int WritePosition() const { return write_; }
  int ReadPosition() const { return read_; }

  // Fired on every tick, whether or not the cursor moved.
  TNotifyEvent OnPulse;

 private:
  void SampleCursor();

  IPulseTimer& timer_;
  ICursorPosition& cursor_;
  // On the heap, so that the sanitizers see any access past either end.
  std::vector<std::uint8_t> ring_ = std::vector<std::uint8_t>(RingSize);
  std::vector<std::uint8_t> output_ = std::vector<std::uint8_t>(MaxOutput);
  int write_ = FirstWritePosition;
  int read_ = 0;
  TCursorPoint last_{};
  int output_size_ = 0;
};

}  // namespace tesser
