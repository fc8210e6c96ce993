/*
 * One thread polls the watched descriptors and runs their callbacks, while other threads queue
 * work under mutex_ and write to the eventfd to end the poll. Post returns at once; Synchronize
 * waits on done_ until its item is finished or the loop closes. watched_ has no lock, so Watch and
 * Unwatch belong on the loop's thread. Closing refuses new work, and a last drain then runs what
 * was posted and skips what a caller waited for. The pulse is one more watched descriptor.
 */
#include "proxy/server/EventLoop.h"

#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/Socket.h"

namespace tesser {

TEventLoop::TEventLoop() {
  // Non-blocking, so a read that finds the counter at zero returns at once and cannot stall the
  // loop.
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) throw ESocketError(std::string("eventfd: ") + std::strerror(errno));
}

TEventLoop::~TEventLoop() {
  Close();
  ::close(wake_fd_);
}

void TEventLoop::Watch(int fd, std::function<void()> on_ready) {
  watched_[fd] = std::make_shared<std::function<void()>>(std::move(on_ready));
}

void TEventLoop::Unwatch(int fd) { watched_.erase(fd); }

void TEventLoop::Quit() {
  // Set before the write, so the loop that the write wakes finds the flag when it tests it.
  quit_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
}

void TEventLoop::Run(const std::function<void(const std::exception&)>& on_exception) {
  owner_ = std::this_thread::get_id();
  // Nothing a callback throws, nor what its handler throws in turn, leaves the loop.
  const auto report = [&](const std::exception& e) {
    try {
      if (on_exception) on_exception(e);
    } catch (...) {
    }
  };
  auto guarded = [&](const std::function<void()>& call) {
    try {
      call();
    } catch (const std::exception& e) {
      report(e);
    } catch (...) {
      report(std::runtime_error("unknown exception"));
    }
  };
  while (!quit_.load()) {
    // Rebuilt each round because callbacks change watched_; slot 0 is the eventfd, so the
    // callbacks start at 1.
    std::vector<pollfd> fds = {{wake_fd_, POLLIN, 0}};
    for (const auto& [fd, callback] : watched_) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) {
      std::uint64_t count = 0;
      // One read resets the counter however many writes came. It precedes the drain, so work
      // queued during the drain makes the descriptor readable again.
      [[maybe_unused]] const auto got = ::read(wake_fd_, &count, sizeof count);
      guarded([this] { RunQueued(); });
    }
    for (std::size_t i = 1; i < fds.size() && !quit_.load(); ++i) {
      if (fds[i].revents == 0) continue;
      const auto found = watched_.find(fds[i].fd);
      if (found == watched_.end()) continue;  // unwatched by an earlier callback
      // This copy keeps the function alive while it runs, even if it unwatches or replaces itself.
      const std::shared_ptr<std::function<void()>> callback = found->second;
      guarded(*callback);
    }
  }
  // Closing first means nothing can be queued behind the last drain.
  Close();
  RunQueued();  // posted work that came before the close still runs; waiting callers are released
}

void TEventLoop::RunPosted() {
  std::uint64_t count = 0;
  [[maybe_unused]] const auto got = ::read(wake_fd_, &count, sizeof count);
  RunQueued();
}

void TEventLoop::EndHosted() {
  Close();
  RunQueued();
}

void TEventLoop::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  done_.notify_all();
}

void TEventLoop::RunQueued() {
  for (;;) {
    std::shared_ptr<Work> work;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      work = queue_.front();
      // The item leaves the queue and the lock is released before it runs, so work may itself call
      // Post.
      queue_.pop_front();
    }
    bool skip = false;
    {
      // Once closed, a waiting caller has been told "not run" and may be gone with what work refers to.
      std::lock_guard lock(mutex_);
      skip = closed_ && work->synchronous;
    }
    if (!skip) {
      try {
        if (work->run) work->run();
        std::lock_guard lock(mutex_);
        // Reached only when the work returned; if it threw, Synchronize returns false.
        work->ran = true;
      } catch (...) {
        std::lock_guard lock(mutex_);
        // The waiting caller is released before the exception travels on to whoever called
        // RunQueued.
        work->done = true;
        done_.notify_all();
        throw;
      }
    }
    std::lock_guard lock(mutex_);
    work->done = true;
    done_.notify_all();
  }
}

bool TEventLoop::Synchronize(const std::function<void()>& work) {
  // The owner runs the work directly: it is the thread that drains the queue, so waiting here
  // would never end.
  if (std::this_thread::get_id() == owner_.load()) {
    work();
    return true;
  }
  auto item = std::make_shared<Work>();
  item->run = [&work] { work(); };
  item->synchronous = true;
  std::unique_lock lock(mutex_);
  // The lock is held from this test through the push, so Close cannot come between them.
  if (closed_) return false;
  queue_.push_back(item);
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
  done_.wait(lock, [&] { return item->done || closed_; });
  if (!item->done) item->done = true;  // the loop ended first: it will not run now
  return item->ran;
}

void TEventLoop::Post(std::function<void()> work) {
  auto item = std::make_shared<Work>();
  item->run = std::move(work);
  std::lock_guard lock(mutex_);
  if (closed_) return;
  queue_.push_back(item);
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
}

void TTimerFdPulse::Start(std::chrono::milliseconds interval, std::function<void()> tick) {
  Stop();
  if (forced_period_.count() > 0) interval = forced_period_;
  fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (fd_ < 0) throw ESocketError(std::string("timerfd_create: ") + std::strerror(errno));
  itimerspec period{};
  period.it_interval.tv_sec = interval.count() / 1000;
  // 1500 ms becomes 1 s and 500000000 ns.
  period.it_interval.tv_nsec = (interval.count() % 1000) * 1000000;
  // The first expiry comes one interval from now; a zero it_value would leave the timer disarmed.
  period.it_value = period.it_interval;
  ::timerfd_settime(fd_, 0, &period, nullptr);
  loop_.Watch(fd_, [this, tick = std::move(tick)] {
    std::uint64_t expirations = 0;
    if (::read(fd_, &expirations, sizeof expirations) != sizeof expirations) return;
    // One pulse per wake-up: a late loop does not burst through the missed ones.
    tick();
  });
}

void TTimerFdPulse::Stop() {
  if (fd_ < 0) return;
  // Unwatched before the close, so the loop does not poll a number the system may hand out again.
  loop_.Unwatch(fd_);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace tesser
