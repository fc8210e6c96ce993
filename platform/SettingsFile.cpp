#include "platform/SettingsFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FileSync.h"
#include "platform/UniqueFd.h"

namespace tesser {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw ESettingsFileError(what + " " + path + ": " + std::strerror(err));
}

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
UniqueFd LockFile(const std::string& path, bool& created) {
  for (;;) {
    created = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewSettingsFileMode);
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
    UniqueFd file(fd);
    while (::flock(file.Get(), LOCK_EX) != 0)
      if (errno != EINTR) Fail("Cannot lock settings file", path, errno);
    struct stat locked {};
    struct stat named {};
    if (::fstat(file.Get(), &locked) != 0) Fail("Cannot lock settings file", path, errno);
    if (::stat(path.c_str(), &named) == 0 && SameInode(locked, named)) return file;
  }
}

constexpr std::string_view kTempChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTempSuffix = 6;

std::string FolderOf(const std::filesystem::path& target) {
  std::string folder = target.parent_path().string();
  return folder.empty() ? "." : folder;
}

// "<folder>/.<name>." followed by six letters or digits, as mkstemp makes them.
std::string TempPrefix(const std::filesystem::path& target) {
  return FolderOf(target) + "/." + target.filename().string() + ".";
}

bool IsTempName(std::string_view entry, std::string_view hidden_prefix) {
  if (entry.size() != hidden_prefix.size() + kTempSuffix || !entry.starts_with(hidden_prefix)) return false;
  return entry.substr(hidden_prefix.size()).find_first_not_of(kTempChars) == std::string_view::npos;
}

// Copies of writers that were killed before their rename. Only called under the lock of the file's
// current inode: a live writer holds that lock for as long as its copy has a name.
void RemoveDeadCopies(const std::filesystem::path& target) {
  const std::string folder = FolderOf(target);
  const std::string hidden_prefix = "." + target.filename().string() + ".";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> dead;
  while (const dirent* entry = ::readdir(dir))
    if (IsTempName(entry->d_name, hidden_prefix)) dead.emplace_back(entry->d_name);
  ::closedir(dir);
  for (const std::string& name : dead) ::unlink((folder + "/" + name).c_str());
}

// Gives an unnamed file (O_TMPFILE) a temporary name beside the target, ready to be renamed over it.
// False when the name cannot be given (no /proc); the caller writes a named copy instead.
bool LinkUnnamed(int fd, const std::string& prefix, std::string& temp) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  std::random_device entropy;
  std::uniform_int_distribution<std::size_t> pick(0, kTempChars.size() - 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = prefix;
    for (std::size_t i = 0; i < kTempSuffix; ++i) temp += kTempChars[pick(entropy)];
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

void FillCopy(int out, int locked_fd, const std::string& text, const std::string& path) {
  struct stat st {};
  if (::fstat(locked_fd, &st) != 0) Fail("Cannot write settings file", path, errno);
  WriteAll(out, text, path);
  // The file's mode is kept, less any access for others: settings hold verifiers and passwords.
  if (::fchmod(out, st.st_mode & 0660) != 0) Fail("Cannot write settings file", path, errno);
  // Keeps the owner too when allowed to (a program run as root writing a user's file).
  if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) (void)!::fchown(out, st.st_uid, st.st_gid);
  if (::fsync(out) != 0) Fail("Cannot write settings file", path, errno);
}

// The new text goes into an unnamed file that gets a name only once it is complete, so a writer killed
// on the way leaves nothing behind; where the file system has no unnamed files, a hidden named copy.
void ReplaceFile(const std::string& path, int locked_fd, const std::string& text) {
  const std::filesystem::path target(path);
  const std::string folder = FolderOf(target);
  const std::string prefix = TempPrefix(target);
  std::string temp;
  UniqueFd unnamed(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (unnamed.Get() >= 0) {
    FillCopy(unnamed.Get(), locked_fd, text, path);
    if (!LinkUnnamed(unnamed.Get(), prefix, temp)) temp.clear();
  }
  if (temp.empty()) {
    temp = prefix + "XXXXXX";
    UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.Get() < 0) Fail("Cannot write settings file", path, errno);
    try {
      FillCopy(out.Get(), locked_fd, text, path);
    } catch (...) {
      ::unlink(temp.c_str());
      throw;
    }
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Fail("Cannot write settings file", path, err);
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
  UniqueFd file(fd);
  return ReadAll(file.Get(), path);
}

void UpdateSettingsFile(const std::string& given_path, const SettingsEdit& edit) {
  const std::string path = FollowLink(given_path);
  bool created = false;
  UniqueFd locked = LockFile(path, created);
  RemoveDeadCopies(path);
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
