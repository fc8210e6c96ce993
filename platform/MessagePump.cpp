/*
 * Runs the installed hook only for the thread that last called SetMessagePump.
 */
#include "platform/MessagePump.h"

#include <atomic>
#include <thread>

namespace tesser {
namespace {
std::atomic<MessagePumpHook> g_hook{nullptr};
std::atomic<std::thread::id> g_owner{};
}  // namespace

void SetMessagePump(MessagePumpHook hook) {
  g_owner.store(std::this_thread::get_id());
  g_hook.store(hook);
}

void ProcessMessages() {
  // Relaxed loads are enough for the installing thread, which sees its own stores in order.
  const MessagePumpHook hook = g_hook.load(std::memory_order_relaxed);
  if (hook && g_owner.load(std::memory_order_relaxed) == std::this_thread::get_id()) hook();
}

}  // namespace tesser
