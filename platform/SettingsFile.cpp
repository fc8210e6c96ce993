#include "platform/SettingsFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace tesser {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw ESettingsFileError(what + " " + path + ": " + std::strerror(err));
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

std::string ReadAll(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) Fail("Cannot read settings file", path, errno);
  if (!S_ISREG(st.st_mode)) throw ESettingsFileError("Settings file " + path + " is not a regular file");
  auto too_large = [&] {
    return ESettingsFileError("Settings file " + path + " is larger than " +
                              std::to_string(kSettingsFileCap / 1024) + " KiB");
  };
  if (static_cast<unsigned long long>(st.st_size) > kSettingsFileCap) throw too_large();
  std::string text;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read settings file", path, errno);
    }
    if (got == 0) break;
    if (text.size() + static_cast<std::size_t>(got) > kSettingsFileCap) throw too_large();
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

void WriteAll(int fd, const std::string& text, const std::string& path) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write settings file", path, errno);
    }
    done += static_cast<std::size_t>(put);
  }
}

// Writes go to the file a symbolic link names, not over the link.
std::string FollowLink(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  const auto target = std::filesystem::canonical(path, ec);
  return ec ? path : target.string();
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens and exclusively locks the file, creating it when missing. A writer that held the lock may
// have renamed a new file over the path meanwhile; then the lock is on a dead inode, so start again.
Fd LockFile(const std::string& path, bool& created) {
  for (;;) {
    created = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
      created = false;
      fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) {
        // A link to nothing gives EEXIST, then ENOENT, for ever; otherwise the file was removed
        // between the two opens.
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
          Fail("Cannot write settings file", path, ENOENT);
        continue;
      }
    }
    if (fd < 0) Fail("Cannot write settings file", path, errno);
    Fd file(fd);
    while (::flock(file.Get(), LOCK_EX) != 0)
      if (errno != EINTR) Fail("Cannot lock settings file", path, errno);
    struct stat locked {};
    struct stat named {};
    if (::fstat(file.Get(), &locked) != 0) Fail("Cannot lock settings file", path, errno);
    if (::stat(path.c_str(), &named) == 0 && SameInode(locked, named)) return file;
  }
}

void SyncFolder(const std::string& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) ::fsync(dir.Get());  // best effort: the rename itself is already atomic
}

void ReplaceFile(const std::string& path, int locked_fd, const std::string& text) {
  const std::filesystem::path target(path);
  std::string folder = target.parent_path().string();
  if (folder.empty()) folder = ".";
  std::string temp = folder + "/." + target.filename().string() + ".XXXXXX";
  Fd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (out.Get() < 0) Fail("Cannot write settings file", path, errno);
  try {
    struct stat st {};
    if (::fstat(locked_fd, &st) != 0) Fail("Cannot write settings file", path, errno);
    WriteAll(out.Get(), text, path);
    if (::fchmod(out.Get(), st.st_mode & 07777) != 0) Fail("Cannot write settings file", path, errno);
    // Keeps the owner too when allowed to (a program run as root writing a user's file).
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
      (void)!::fchown(out.Get(), st.st_uid, st.st_gid);
    if (::fsync(out.Get()) != 0) Fail("Cannot write settings file", path, errno);
    out.Reset();
    if (::rename(temp.c_str(), path.c_str()) != 0) Fail("Cannot write settings file", path, errno);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  SyncFolder(folder);
}

}  // namespace

std::optional<std::string> ReadSettingsFile(const std::string& path) {
  // Not blocking: opening a pipe would wait for a writer before ReadAll could refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    Fail("Cannot read settings file", path, errno);
  }
  Fd file(fd);
  return ReadAll(file.Get(), path);
}

void UpdateSettingsFile(const std::string& given_path, const SettingsEdit& edit) {
  const std::string path = FollowLink(given_path);
  bool created = false;
  Fd locked = LockFile(path, created);
  try {
    std::optional<std::string> text = edit(ReadAll(locked.Get(), path));
    if (text) {
      ReplaceFile(path, locked.Get(), *text);
    } else if (created) {
      ::unlink(path.c_str());  // nothing to store: leave no empty file behind
    }
  } catch (...) {
    if (created) ::unlink(path.c_str());
    throw;
  }
}

}  // namespace tesser
