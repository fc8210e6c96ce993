#pragma once
// The headless proxy's main thread: one poll loop over the descriptors the program watches (listeners,
// the pulse's timerfd, the single-instance socket, signals) and an eventfd through which router threads
// hand it work. It is the IMainThread of the routers and the IPulseTimer of the entropy gatherer.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "crypto/GetRand.h"
#include "proxy/server/MainThread.h"

namespace tesser {

class TEventLoop : public IMainThread {
 public:
  // Raises ESocketError when its eventfd cannot be made.
  TEventLoop();
  ~TEventLoop() override;
  TEventLoop(const TEventLoop&) = delete;
  TEventLoop& operator=(const TEventLoop&) = delete;

  // Calls on_ready on this loop's thread whenever fd is readable (or hung up). A callback may watch and
  // unwatch descriptors, its own too.
  void Watch(int fd, std::function<void()> on_ready);
  void Unwatch(int fd);

  // Runs until Quit; the thread that calls it becomes the main thread. Exceptions that escape a callback
  // go to on_exception (the program's "un-trapped exception" entry) and the loop goes on; what
  // on_exception itself throws is dropped.
  void Run(const std::function<void(const std::exception&)>& on_exception);
  // Ends Run after the callback that is running; safe from any thread.
  void Quit();
  // Takes no more work: waiting Synchronize calls return False. Run's end does this too.
  void Close() override;

  // When another event loop (Qt's) drives this one instead of Run: BeginHosted makes the calling thread the
  // main thread; PostedWorkFd turns readable when work is posted and RunPosted runs that work (what the
  // work throws leaves RunPosted); EndHosted closes as the end of Run does.
  void BeginHosted() { owner_ = std::this_thread::get_id(); }
  int PostedWorkFd() const { return wake_fd_; }
  void RunPosted();
  void EndHosted();

  bool Synchronize(const std::function<void()>& work) override;
  void Post(std::function<void()> work) override;

 private:
  struct Work {
    std::function<void()> run;
    bool synchronous = false;  // a Synchronize caller waits for it
    bool done = false;
    bool ran = false;
  };
  void RunQueued();

  int wake_fd_ = -1;
  std::atomic<bool> quit_{false};
  std::atomic<std::thread::id> owner_{};
  std::map<int, std::shared_ptr<std::function<void()>>> watched_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::deque<std::shared_ptr<Work>> queue_;
  bool closed_ = false;
};

// The 100 ms pulse of a headless program: a timerfd watched by the loop.
class TTimerFdPulse : public IPulseTimer {
 public:
  // A non-zero period replaces the one asked for (tests of the whole program run a fast pulse).
  explicit TTimerFdPulse(TEventLoop& loop, std::chrono::milliseconds forced_period = {})
      : loop_(loop), forced_period_(forced_period) {}
  ~TTimerFdPulse() override { Stop(); }
  void Start(std::chrono::milliseconds interval, std::function<void()> tick) override;
  void Stop() override;

 private:
  TEventLoop& loop_;
  std::chrono::milliseconds forced_period_;
  int fd_ = -1;
};

// No pointer on a headless machine: the cursor stands still, and entropy comes from the system.
class TStillCursor : public ICursorPosition {
 public:
  TCursorPoint Current() const override { return {}; }
};

}  // namespace tesser
