#include "platform/SharedBlock.h"

#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tesser {
namespace {

using Step = ESharedBlockError::Step;

[[noreturn]] void Fail(Step step, int err, const std::string& what) {
  throw ESharedBlockError(step, err, what + ": " + std::strerror(err));
}

bool SameObject(int fd, const std::string& name) {
  const int probe = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (probe < 0) return false;
  struct stat a {
  }, b{};
  const bool same =
      ::fstat(fd, &a) == 0 && ::fstat(probe, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  ::close(probe);
  return same;
}

int Flock(int fd, int operation) {
  int rc;
  do rc = ::flock(fd, operation);
  while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

std::string SharedBlock::ObjectName(const std::string& name) {
  const char* prefix = std::getenv("TESSERMAIL_SHM_PREFIX");
  std::string object = "/";
  if (prefix) object += prefix;
  object += name;
  object += '.';
  object += std::to_string(::geteuid());
  return object;
}

SharedBlock::SharedBlock(const std::string& name, std::size_t size)
    : object_name_(ObjectName(name)), size_(size) {
  try {
    Open();
  } catch (...) {
    if (view_) ::munmap(view_, size_);
    if (fd_ >= 0) ::close(fd_);
    throw;
  }
}

void SharedBlock::Open() {
  const std::string what = "Cannot open shared block " + object_name_;
  if (size_ == 0 || object_name_.find('/', 1) != std::string::npos || object_name_.size() > NAME_MAX)
    Fail(Step::Open, EINVAL, what);
  bool alone = false;
  for (;;) {
    int fd = ::shm_open(object_name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
      fd = ::shm_open(object_name_.c_str(), O_RDWR | O_CLOEXEC, 0);
      if (fd < 0 && errno == ENOENT) continue;  // its last holder removed it meanwhile
    }
    if (fd < 0) Fail(Step::Open, errno, what);
    fd_ = fd;

    struct stat st {};
    if (::fstat(fd_, &st) != 0) Fail(Step::Open, errno, what);
    // Someone else's object, or one that others can read, may be a trap set to catch logons.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
      Fail(Step::Open, EACCES, what + " (not private to this user)");

    alone = Flock(fd_, LOCK_EX | LOCK_NB) == 0;
    if (!alone && (errno != EWOULDBLOCK || Flock(fd_, LOCK_SH) != 0)) Fail(Step::Open, errno, what);
    // The last holder may have removed the name between our open and our lock.
    if (SameObject(fd_, object_name_)) break;
    ::close(fd_);
    fd_ = -1;
  }
  created_ = alone;
  // No other holder: whatever is there was left by holders that crashed, and goes.
  if (alone && ::ftruncate(fd_, 0) != 0) Fail(Step::Open, errno, what);

  struct stat st {};
  if (::fstat(fd_, &st) != 0) Fail(Step::Open, errno, what);
  // Sized before mapping, so that no holder touches pages past the end of the object (SIGBUS).
  if (static_cast<std::size_t>(st.st_size) < size_ && ::ftruncate(fd_, static_cast<off_t>(size_)) != 0)
    Fail(Step::Open, errno, what);
  void* view = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (view == MAP_FAILED) Fail(Step::Map, errno, "Cannot map shared block " + object_name_);
  view_ = view;
  ::mlock(view_, size_);  // best effort: keeps the block out of swap where the limits allow it
  if (alone && Flock(fd_, LOCK_SH) != 0) Fail(Step::Open, errno, what);
}

SharedBlock::~SharedBlock() {
  if (fd_ < 0) return;
  // Failing to get the exclusive lock drops the shared one, which is what closing does anyway.
  const bool last = Flock(fd_, LOCK_EX | LOCK_NB) == 0;
  if (view_) {
    if (last) ::explicit_bzero(view_, size_);
    ::munmap(view_, size_);
  }
  if (last && SameObject(fd_, object_name_)) {
    ::ftruncate(fd_, 0);
    ::shm_unlink(object_name_.c_str());
  }
  ::close(fd_);
}

void SharedBlock::LockRange(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = static_cast<off_t>(size_);
  int rc;
  do rc = ::fcntl(fd_, F_OFD_SETLKW, &range);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) Fail(Step::Copy, errno, "Cannot lock shared block " + object_name_);
}

void SharedBlock::Read(std::span<std::uint8_t> out) {
  if (out.size() != size_) Fail(Step::Copy, EINVAL, "Cannot read shared block " + object_name_);
  std::lock_guard guard(copy_mutex_);
  LockRange(F_RDLCK);
  std::memcpy(out.data(), view_, size_);
  LockRange(F_UNLCK);
}

void SharedBlock::Write(std::span<const std::uint8_t> in) {
  if (in.size() != size_) Fail(Step::Copy, EINVAL, "Cannot write shared block " + object_name_);
  std::lock_guard guard(copy_mutex_);
  LockRange(F_WRLCK);
  std::memcpy(view_, in.data(), size_);
  LockRange(F_UNLCK);
}

}  // namespace tesser
