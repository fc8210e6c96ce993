/*
 * Replaces a file by way of a temporary one: fill it, set its mode, flush it, rename it. Replace
 * owns that order and the clean-up, while the two public functions supply just the step that fills
 * the open descriptor.
 */
#include "setup/WholeFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/FileSync.h"
#include "platform/UniqueFd.h"

namespace tesser {
namespace {

// "a.txt" gives ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x".
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// One write may take fewer bytes than asked, so the loop goes on from where it stopped.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Makes the hidden copy with fill, then renames it over path.
template <class Fill>
bool Replace(const std::string& path, mode_t mode, const Fill& fill) {
  const auto slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return false;
  const std::string folder = FolderOf(path);
  // The same folder means the same file system, without which rename would fail. mkostemp fills in
  // the X's in place, so temp then holds the real name.
  std::string temp = folder + "/." + name + ".XXXXXX";
  UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (!out.Valid()) return false;
  // fchmod is not subject to the umask, so the mode comes out exactly as given. The flush comes
  // before the rename, so that a crash does not leave the final name on unwritten data.
  const bool written = fill(out.Get()) && ::fchmod(out.Get(), mode) == 0 && ::fsync(out.Get()) == 0;
  out.Reset();
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}

}  // namespace

bool WriteWholeFile(const std::string& path, std::string_view text, mode_t mode) {
  return Replace(path, mode, [&](int fd) { return WriteAll(fd, text.data(), text.size()); });
}

bool CopyWholeFile(const std::string& source, const std::string& target) {
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!in.Valid() || ::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The mask drops the file type and keeps the permission, set-id and sticky bits.
  return Replace(target, st.st_mode & 07777, [&](int fd) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t n = ::read(in.Get(), buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      if (!WriteAll(fd, buffer.data(), static_cast<std::size_t>(n))) return false;
    }
  });
}

}  // namespace tesser
