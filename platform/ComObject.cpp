/*
 * One atomic counter, changed without a mutex from any thread, decides whether unloading is
 * allowed.
 */
#include "platform/ComObject.h"

namespace tesser {
namespace {

std::atomic<long> g_usage{0};

}  // namespace

void ModuleLock() noexcept { ++g_usage; }
void ModuleUnlock() noexcept { --g_usage; }
long ModuleUsage() noexcept { return g_usage.load(); }

}  // namespace tesser
