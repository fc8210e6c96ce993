/*
 * Builds exact-length transfers, checked relative moves, copies and 32-bit integers on plain Read,
 * Write and Seek, which MemoryStream serves from a byte vector and FileStream from a C FILE. A
 * plain Read may come back short; the Buffer methods turn a shortfall into an exception.
 * FileStream also remembers whether it last read or wrote, because the C library needs a
 * reposition between the two.
 */
#include "platform/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace tesser {

void Stream::ReadBuffer(void* buffer, std::size_t count) {
  // Bytes transferred before a shortfall stay consumed; the position is not restored.
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void Stream::WriteBuffer(const void* buffer, std::size_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

void Stream::MoveBy(std::int64_t delta) {
  // At position 10, a delta of -10 gives 9 >= 10 and passes, while -11 gives 10 >= 10 and raises.
  const std::int64_t from = Position();
  // Both operands are at most 2^63 - 1 in magnitude here, so compare without overflow.
  const bool before_start = delta < 0 && -(delta + 1) >= from;  // from + delta < 0
  // Landing exactly on the end is allowed: with 100 bytes and position 90, 10 passes and 11
  // raises.
  const bool past_end = delta > 0 && delta > Size() - from;
  if (before_start || past_end) throw EReadError("Stream read error");
  Seek(delta, SeekOrigin::Current);
}

std::int64_t Stream::CopyFrom(Stream& source, std::int64_t count) {
  std::vector<std::uint8_t> chunk(64 * 1024);
  std::int64_t copied = 0;
  // Zero means copy from the source's current position to its end; any positive count must be met
  // in full.
  const bool all = count == 0;
  while (all || copied < count) {
    std::size_t want = chunk.size();
    // The last chunk is cut to the remainder: 100000 bytes go as 65536 and then 34464 when reads
    // come back full.
    if (!all) want = static_cast<std::size_t>(std::min<std::int64_t>(want, count - copied));
    const std::size_t got = source.Read(chunk.data(), want);
    if (got == 0) {
      if (all) break;
      // Chunks already written to this stream stay there when the source ends early.
      throw EReadError("Stream read error");
    }
    WriteBuffer(chunk.data(), got);
    copied += static_cast<std::int64_t>(got);
  }
  return copied;
}

std::uint32_t Stream::ReadUInt32() {
  std::uint8_t b[4];
  ReadBuffer(b, 4);
  // Low byte first, whatever the machine's order: 01 02 00 00 reads as 513. Widening before the
  // shift keeps the top byte out of a signed int's sign bit.
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
         std::uint32_t{b[3]} << 24;
}

void Stream::WriteUInt32(std::uint32_t value) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  WriteBuffer(b, 4);
}

// ---- MemoryStream

std::size_t MemoryStream::Read(void* buffer, std::size_t count) {
  // Seek may leave the position beyond the end; returning here also keeps the unsigned subtraction
  // below from wrapping.
  if (position_ >= data_.size()) return 0;
  const std::size_t n = std::min(count, data_.size() - position_);
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

std::size_t MemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  // Growing fills any gap with zeros: 2 bytes written at position 10 of a 4-byte stream make it 12
  // long, with bytes 4 to 9 zero.
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  std::memcpy(data_.data() + position_, buffer, count);
  position_ += count;
  return count;
}

std::int64_t MemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::Current) base = static_cast<std::int64_t>(position_);
  if (origin == SeekOrigin::End) base = Size();
  // The upper test subtracts from the maximum because adding first could overflow. Only a negative
  // result or an overflow is refused, not a position past the end.
  if ((offset < 0 && base + offset < 0) ||
      (offset > 0 && offset > std::numeric_limits<std::int64_t>::max() - base))
    throw EStreamError("Stream seek error");
  position_ = static_cast<std::size_t>(base + offset);
  return static_cast<std::int64_t>(position_);
}

void MemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw EStreamError("Stream size error");
  data_.resize(static_cast<std::size_t>(size));
  position_ = std::min(position_, data_.size());
}

// ---- FileStream

FileStream::FileStream(const std::string& path, FileMode mode) : path_(path) {
  if (mode == FileMode::CreateExclusive) {
    // O_EXCL makes the existence check and the creation one step, and mode 0600 grants access to
    // the owner alone.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Saved at once, since building the text could change errno.
      const int error = errno;
      const std::string text = "Cannot create file \"" + path + "\". " + std::strerror(error);
      if (error == EEXIST) throw EFileExists(text);
      throw EFOpenError(text);
    }
    file_ = ::fdopen(fd, "w+b");
    if (!file_) {
      // Taken before close and unlink, which may overwrite errno; they remove the file just
      // created.
      const std::string reason = std::strerror(errno);
      ::close(fd);
      ::unlink(path.c_str());
      throw EFOpenError("Cannot create file \"" + path + "\". " + reason);
    }
    return;
  }
  const char* how = mode == FileMode::OpenRead ? "rb" : mode == FileMode::OpenReadWrite ? "r+b" : "w+b";
  file_ = std::fopen(path.c_str(), how);
  if (!file_) {
    const std::string reason = std::strerror(errno);
    if (mode == FileMode::Create) throw EFOpenError("Cannot create file \"" + path + "\". " + reason);
    throw EFOpenError("Cannot open file \"" + path + "\". " + reason);
  }
}

FileStream::~FileStream() {
  if (file_) std::fclose(file_);
}

// C streams need a positioning call between a read and a write in either order.
void FileStream::SwitchTo(LastOp op) {
  if (last_ != op && last_ != LastOp::None) fseeko(file_, 0, SEEK_CUR);
  last_ = op;
}

std::size_t FileStream::Read(void* buffer, std::size_t count) {
  SwitchTo(LastOp::Read);
  return std::fread(buffer, 1, count, file_);
}

std::size_t FileStream::Write(const void* buffer, std::size_t count) {
  SwitchTo(LastOp::Write);
  return std::fwrite(buffer, 1, count, file_);
}

std::int64_t FileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::Beginning ? SEEK_SET
                     : origin == SeekOrigin::Current ? SEEK_CUR
                                                     : SEEK_END;
  // A mere position query moves nothing, so last_ is kept and a later change of direction still
  // repositions.
  if (offset == 0 && whence == SEEK_CUR) return ftello(file_);
  if (fseeko(file_, offset, whence) != 0) throw EStreamError("Stream seek error");
  last_ = LastOp::None;
  return ftello(file_);
}

std::int64_t FileStream::Size() const {
  // Bytes still in the C buffer are unknown to fstat until flushed.
  std::fflush(file_);
  struct stat st {};
  if (fstat(fileno(file_), &st) != 0) throw EStreamError("Stream size error");
  return st.st_size;
}

void FileStream::SetSize(std::int64_t size) {
  // Flushed first, or buffered bytes could be written after the cut and lengthen the file again.
  std::fflush(file_);
  if (size < 0 || ftruncate(fileno(file_), size) != 0) throw EStreamError("Stream size error");
  // Left beyond the new end, the next write would leave a gap of zeros.
  if (ftello(file_) > size) fseeko(file_, size, SEEK_SET);
  last_ = LastOp::None;
}

void FileStream::Flush() {
  // fflush hands the buffer to the kernel and fsync then pushes it to the device, so the order
  // matters.
  if (std::fflush(file_) != 0 || fsync(fileno(file_)) != 0) throw EWriteError("Stream write error");
}

}  // namespace tesser
