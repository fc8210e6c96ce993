/*
 * Reads attachment bytes from a stream or a file and hands them out as base64 lines. For files,
 * OpenBase64File stores a checked descriptor, ReadBase64FileLine takes bytes from a buffer that
 * Fill tops up, and CloseBase64File or the destructor releases the descriptor. Both readers return
 * false together with the last line, so the caller must still use that line; an empty source gives
 * an empty one.
 */
#include "mail/Base64Lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mail/Base64.h"
#include "mail/MailErrors.h"

namespace tesser {
namespace {

constexpr std::size_t kLineCharacters = kBase64LineBytes / 3 * 4;
constexpr std::size_t kReadAhead = 64 * 1024;

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw EInOutError(what + " \"" + path + "\". " + std::strerror(err));
}

}  // namespace

bool ReadBase64StreamLine(Stream& stream, std::string& line) {
  std::uint8_t bytes[kBase64LineBytes];
  const std::size_t got = stream.Read(bytes, sizeof bytes);
  line = EncodeBase64Bytes(std::span<const std::uint8_t>(bytes, got), kLineCharacters);
  return stream.Position() < stream.Size();
}

TBase64File::~TBase64File() { CloseBase64File(*this); }

void TBase64File::Fill(std::size_t count) {
  // Counts the unread bytes, those from next_ on; the part before it is dropped below before more
  // is read.
  if (ended_ || buffer_.size() - next_ >= count) return;
  if (next_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(next_));
    next_ = 0;
  }
  while (!ended_ && buffer_.size() < count) {
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kReadAhead);
    const ssize_t got = ::read(fd_, buffer_.data() + had, kReadAhead);
    // Saved at once, since the resize may change errno.
    const int err = errno;
    buffer_.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
    // An interrupted read delivered nothing and is simply tried again.
    if (got < 0 && err == EINTR) continue;
    if (got < 0) Fail("Cannot read file", path_, err);
    ended_ = got == 0;
  }
}

void OpenBase64File(TBase64File& file, const std::string& path) {
  // Also resets the buffer and the end flag, so one object can serve several files in turn.
  CloseBase64File(file);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("Cannot open file", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    Fail("Cannot open file", path, err);
  }
  // A folder or a pipe would read as empty or block: only files are attached.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EInOutError("Cannot open file \"" + path + "\". Not a regular file");
  }
  file.fd_ = fd;
  file.path_ = path;
}

void CloseBase64File(TBase64File& file) {
  if (file.fd_ >= 0) ::close(file.fd_);
  file.fd_ = -1;
  file.buffer_.clear();
  file.next_ = 0;
  file.ended_ = false;
}

bool ReadBase64FileLine(TBase64File& file, std::string& line) {
  file.Fill(kBase64LineBytes);
  const std::size_t take = std::min(kBase64LineBytes, file.buffer_.size() - file.next_);
  line = EncodeBase64Bytes(std::span<const std::uint8_t>(file.buffer_.data() + file.next_, take),
                           kLineCharacters);
  file.next_ += take;
  // An empty buffer does not yet mean the end of the file. With a file of exactly 45 bytes the
  // first Fill stops before seeing the end, and this look-ahead finds it, so the result is false
  // without an extra empty line.
  if (file.next_ == file.buffer_.size()) file.Fill(1);
  return file.next_ < file.buffer_.size();
}

}  // namespace tesser
