#pragma once
// Takes away root's right to read any file for its scope, so "unreadable" means the same for every user.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tesser::testing {

class ScopedNoReadOverride {
 public:
  ScopedNoReadOverride() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    have_ = ::syscall(SYS_capget, &header_, saved_) == 0;
    if (!have_) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ::syscall(SYS_capset, &header_, reduced);
  }
  ~ScopedNoReadOverride() {
    if (have_) ::syscall(SYS_capset, &header_, saved_);
  }
  ScopedNoReadOverride(const ScopedNoReadOverride&) = delete;
  ScopedNoReadOverride& operator=(const ScopedNoReadOverride&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool have_ = false;
};

}  // namespace tesser::testing
