/*
 * Flushes a folder's entries to disk and appends text to a file through a raw descriptor.
 */
#include "platform/FileSync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tesser {

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool AppendPrivateText(const std::string& path, std::string_view text) {
  int fd;
  // The mode counts at creation; a file already there keeps its own.
  do fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  bool whole = true;
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      whole = false;
      break;
    }
    // After 4 of 10 bytes are put, the loop goes on with the other 6.
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  ::close(fd);
  return whole;
}

}  // namespace tesser
