/*
 * Overwrites regular files in place and, unless told otherwise, deletes them afterwards.
 * SetFileSpec or SetFiles fills one list, and Execute walks it in order and hands each path to
 * WipeFile, which does its output through the virtual WriteBlock and Flush. Those two raise errors
 * that carry no file name; WipeFile catches them, restores a mode it had changed and raises again
 * with the path. The first failure ends Execute, which is why ShredFiles gives the wiper one file
 * at a time.
 */
#include "desktop/Wiper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include "desktop/ViewerPaths.h"
#include "desktop/WildcardName.h"
#include "platform/PathNames.h"

namespace tesser {
namespace {

// Owns one descriptor. Copying is deleted because two owners would close the same number twice; a
// negative value from a failed open is held but never closed.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void Fail(const std::string& file_name, const std::string& why) {
  throw EWiperError("Cannot shred " + file_name + ": " + why);
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::array<char, 4096> here{};
  if (::getcwd(here.data(), here.size()) == nullptr) return path;
  return JoinPath(here.data(), path);
}

}  // namespace

void TWiper::SetFileSpec(const std::string& path_pattern) {
  file_spec_ = path_pattern;
  files_.clear();
  if (path_pattern.empty()) return;
  const std::string path = AbsolutePath(path_pattern);
  const std::string folder = ExtractFolderPart(path);
  // Counts on the folder part coming without its closing slash: with "/tmp" (4 characters) the
  // pattern of "/tmp/a*.log" starts at 5. For "/a*" the folder is empty, the pattern starts at 1
  // and the listing below falls back to "/".
  const std::string pattern = path.substr(folder.size() + 1);
  for (const std::string& entry : ListFolder(folder.empty() ? "/" : folder)) {
    struct stat st {};
    // lstat reports a link as a link, so links drop out here, as does an entry that vanished since
    // the listing.
    if (::lstat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string_view name = std::string_view(entry).substr(entry.rfind('/') + 1);
    if (HasWildcard(pattern) ? MatchesWildcard(name, pattern) : name == pattern) files_.push_back(entry);
  }
}

void TWiper::SetFiles(std::vector<std::string> files) {
  file_spec_.clear();
  files_ = std::move(files);
}

void TWiper::WriteBlock(int fd, std::span<const std::uint8_t> block, off_t offset) {
  std::size_t done = 0;
  while (done < block.size()) {
    // pwrite may take only part of the block: after 1000 of 4096 bytes the next call sends the
    // remaining 3096 at offset + 1000.
    const ssize_t n =
        ::pwrite(fd, block.data() + done, block.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno, so EIO stands in for it; treating it as an error also keeps the
    // loop from spinning.
    if (n <= 0) throw EWiperError(std::string("write failed: ") + std::strerror(n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
}

void TWiper::Flush(int fd) {
  if (::fsync(fd) != 0) throw EWiperError(std::string("flush failed: ") + std::strerror(errno));
}

void TWiper::WipeFile(const std::string& file_name, int passes, std::uint8_t pattern) {
  struct stat before {};
  if (::lstat(file_name.c_str(), &before) != 0) Fail(file_name, std::strerror(errno));
  if (S_ISLNK(before.st_mode)) return;  // its target is not ours to overwrite
  if (!S_ISREG(before.st_mode)) Fail(file_name, "not a regular file");

  const bool writable = (before.st_mode & S_IWUSR) != 0;
  if (!writable &&
      ::fchmodat(AT_FDCWD, file_name.c_str(), (before.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW) != 0)
    Fail(file_name, std::string("cannot make it writable: ") + std::strerror(errno));
  // O_NOFOLLOW and the inode check: what is written is the file looked at, not one put in its place.
  FileHandle file(::open(file_name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.Get() < 0) Fail(file_name, std::strerror(errno));
  struct stat opened {};
  if (::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
      opened.st_ino != before.st_ino)
    Fail(file_name, "the file changed while it was opened");

  try {
    const off_t size = opened.st_size;
    std::array<std::uint8_t, kBlockSize> buffer{};
    for (int pass = 0; size > 0 && pass < passes; ++pass) {
      for (int overwrite = 0; overwrite < 2; ++overwrite) {
        // Two flips a pass: 0xAA is first written as 0x55, then as 0xAA, so each pass starts again
        // from the caller's byte.
        pattern = static_cast<std::uint8_t>(~pattern);
        buffer.fill(pattern);
        for (off_t offset = 0; offset < size; offset += static_cast<off_t>(kBlockSize)) {
          const auto length = static_cast<std::size_t>(std::min<off_t>(size - offset, kBlockSize));
          WriteBlock(file.Get(), std::span(buffer).first(length), offset);
        }
        // Without a flush here the next overwrite could replace this one in the page cache before
        // it ever reached the disk.
        Flush(file.Get());
      }
    }
  } catch (const EWiperError& e) {
    // Goes through the descriptor, so it reaches the file that was written even if its path has
    // changed meanwhile.
    if (!writable) ::fchmod(file.Get(), before.st_mode & 07777);
    Fail(file_name, e.Message());
  }
  if (!writable) ::fchmod(file.Get(), before.st_mode & 07777);
}

void TWiper::Execute() {
  for (const std::string& file : files_) {
    bool wipe = true;
    if (OnBeforeWipeFile) OnBeforeWipeFile(*this, file, wipe);
    if (!wipe) continue;
    WipeFile(file, Count, WipeByte);
    // Also reached for a link, which WipeFile leaves alone: unlink removes the link itself, not
    // its target.
    if (DeleteAfterWrite && ::unlink(file.c_str()) != 0) Fail(file, std::strerror(errno));
  }
}

bool ShredFiles(const std::vector<std::string>& files, int passes) {
  TWiper wiper;
  wiper.Count = std::max(passes, 1);
  bool all = true;
  for (const std::string& file : files) {
    try {
      wiper.SetFiles({file});
      wiper.Execute();
    } catch (const EWiperError&) {
      all = false;
    }
  }
  return all;
}

}  // namespace tesser
