#pragma once
// A main thread for router tests: a thread of its own that runs what routers hand it, in order.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "proxy/server/MainThread.h"

namespace tesser::testing {

class FakeMainThread : public IMainThread {
 public:
  FakeMainThread() : thread_([this] { Run(); }) {}
  ~FakeMainThread() override { Stop(); }

  bool Synchronize(const std::function<void()>& work) override {
    if (std::this_thread::get_id() == thread_.get_id()) {
      work();
      return true;
    }
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> ran = done->get_future();
    {
      std::lock_guard lock(mutex_);
      if (stopped_ || closed_) return false;
      queue_.push_back({[&work] { work(); }, done});
    }
    wake_.notify_one();
    return ran.get();
  }

  void Post(std::function<void()> work) override {
    {
      std::lock_guard lock(mutex_);
      if (stopped_ || closed_) return;
      queue_.push_back({std::move(work), nullptr});
    }
    wake_.notify_one();
  }

  // Runs work on this thread and waits for it.
  void Call(const std::function<void()>& work) { Synchronize(work); }
  // Waits until everything queued so far has run.
  void Drain() { Synchronize([] {}); }
  std::thread::id Id() const { return thread_.get_id(); }

  // Takes no more work until Reopen; what was queued and not run is reported as not run. The thread
  // stays, so a test can go on with another root server after Reopen.
  void Close() override {
    std::deque<Item> left;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      left.swap(queue_);
    }
    for (Item& item : left)
      if (item.done) item.done->set_value(false);
  }
  void Reopen() {
    std::lock_guard lock(mutex_);
    closed_ = false;
  }

  // Takes no more work; what was queued and not run is reported as not run.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      stopped_ = true;
    }
    wake_.notify_one();
    thread_.join();
    for (Item& item : queue_)
      if (item.done) item.done->set_value(false);
    queue_.clear();
  }

 private:
  struct Item {
    std::function<void()> work;
    std::shared_ptr<std::promise<bool>> done;
  };

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
      if (stopped_) return;
      Item item = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      item.work();
      if (item.done) item.done->set_value(true);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  bool stopped_ = false;
  bool closed_ = false;
  std::thread thread_;
};

}  // namespace tesser::testing
