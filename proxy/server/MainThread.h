#pragma once
// The proxy's main thread as its router threads see it: the one thread that shows windows, logs the
// service session on and frees routers. Work is either run there while the caller waits (Synchronize)
// or queued (Post). The headless and the Qt hosts each implement it; tests run a fake.
#include <functional>

namespace tesser {

class IMainThread {
 public:
  virtual ~IMainThread() = default;
  // Runs work on the main thread and returns when it is done: True. Called on the main thread itself, it
  // runs at once. False, with work not run, once the main thread has stopped taking work (the program is
  // ending), so that no router waits for ever.
  virtual bool Synchronize(const std::function<void()>& work) = 0;
  // Queues work for the main thread and returns at once; dropped once the main thread has stopped.
  virtual void Post(std::function<void()> work) = 0;
  // Stops taking work: Synchronize calls waiting now and later return False with their work not run,
  // posts are dropped. The program calls it as it stops, before it waits for threads that may be
  // waiting on the main thread.
  virtual void Close() = 0;
};

}  // namespace tesser
