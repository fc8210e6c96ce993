#pragma once
// Sets the process's umask for one scope, so a test can show which modes files get whatever the user's
// umask is.
#include <sys/stat.h>

namespace tesser::testing {

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

// The permission bits of a file or folder (not following a link), or ~0u when it does not exist.
inline unsigned ModeOf(const char* path) {
  struct stat st {};
  return ::lstat(path, &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : ~0u;
}

}  // namespace tesser::testing
