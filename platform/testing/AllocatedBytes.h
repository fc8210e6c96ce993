#pragma once
// Bytes the process holds on its heap, for tests that bound what a parser keeps or allocates on its way.
// Under AddressSanitizer its allocator answers and HeapPeak sees every allocation; otherwise glibc gives
// the bytes held and HeapPeak is not available.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace tesser::testing {

inline std::size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return ::mallinfo2().uordblks;
#endif
}

// The most the heap grew by, beyond what it held when the object was made, until Growth() is asked.
class HeapPeak {
 public:
  static bool Available() {
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    return installed;
#else
    return false;
#endif
  }

  HeapPeak() {
    Available();
    start_ = held_.load();
    peak_.store(start_);
  }
  std::size_t Growth() const {
    return static_cast<std::size_t>(std::max<std::int64_t>(0, peak_.load() - start_));
  }

 private:
#if defined(__SANITIZE_ADDRESS__)
  static void OnMalloc(const volatile void*, std::size_t size) {
    const auto grown = static_cast<std::int64_t>(size);
    const std::int64_t now = held_.fetch_add(grown) + grown;
    std::int64_t peak = peak_.load();
    while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
    }
  }
  static void OnFree(const volatile void* p) {
    held_.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(p)));
  }
#endif

  // Counted from the hooks' installation: blocks made before it and freed after take the count below 0.
  static inline std::atomic<std::int64_t> held_{0};
  static inline std::atomic<std::int64_t> peak_{0};
  std::int64_t start_ = 0;
};

}  // namespace tesser::testing
