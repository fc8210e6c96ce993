#pragma once
// Byte streams: Read returns the count it got; ReadBuffer/WriteBuffer raise EStreamError when short.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EStreamError, Exception);
TM_DECLARE_EXCEPTION(EReadError, EStreamError);
TM_DECLARE_EXCEPTION(EWriteError, EStreamError);
TM_DECLARE_EXCEPTION(EFOpenError, EStreamError);
// CreateExclusive found the name taken (by a file, a folder or a link).
TM_DECLARE_EXCEPTION(EFileExists, EFOpenError);

enum class SeekOrigin { Beginning, Current, End };

class Stream {
 public:
  virtual ~Stream() = default;

  // Reads up to count bytes; returns how many were read (0 at the end).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes up to count bytes; returns how many were written.
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // Moves the position; a target before the start raises EStreamError. Returns the new position.
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
  virtual std::int64_t Size() const = 0;
  virtual void SetSize(std::int64_t size) = 0;

  std::int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(std::int64_t position) { Seek(position, SeekOrigin::Beginning); }

  // Exactly count bytes or EReadError / EWriteError.
  void ReadBuffer(void* buffer, std::size_t count);
  void WriteBuffer(const void* buffer, std::size_t count);
  void ReadBuffer(std::span<std::uint8_t> bytes) { ReadBuffer(bytes.data(), bytes.size()); }
  void WriteBuffer(std::span<const std::uint8_t> bytes) { WriteBuffer(bytes.data(), bytes.size()); }

  // Moves the position by delta, which must land inside 0..Size(); otherwise EReadError and no move.
  void MoveBy(std::int64_t delta);

  // Copies count bytes from source (all that remains when count is 0); returns the count copied.
  std::int64_t CopyFrom(Stream& source, std::int64_t count);

  // Little-endian integers.
  std::uint32_t ReadUInt32();
  std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
  void WriteUInt32(std::uint32_t value);
  void WriteInt32(std::int32_t value) { WriteUInt32(static_cast<std::uint32_t>(value)); }
};

// A growable stream in memory.
class MemoryStream : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}
  explicit MemoryStream(std::string_view bytes) : data_(bytes.begin(), bytes.end()) {}

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t size) override;

  const std::vector<std::uint8_t>& Bytes() const { return data_; }
  std::string ToString() const { return std::string(data_.begin(), data_.end()); }
  void Clear() {
    data_.clear();
    position_ = 0;
  }
  // Room for size bytes without moving them later: a writer that knows its size saves the copies (and
  // the doubled memory) of growing.
  void Reserve(std::size_t size) { data_.reserve(size); }

 private:
  std::vector<std::uint8_t> data_;
  std::size_t position_ = 0;
};

enum class FileMode { OpenRead, OpenReadWrite, Create, CreateExclusive };

// A file on disk; Create truncates or makes the file. CreateExclusive makes a new file of mode 0600 and
// never opens one that exists, nor follows a link: the name is taken by the creation itself, so a
// temporary name cannot be won by someone else between a check and the open (EFileExists).
class FileStream : public Stream {
 public:
  FileStream(const std::string& path, FileMode mode);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() const override;
  void SetSize(std::int64_t size) override;

  // Flushes buffered data and the file's contents to the disk.
  void Flush();
  const std::string& Path() const { return path_; }

 private:
  enum class LastOp { None, Read, Write };
  void SwitchTo(LastOp op);

  std::string path_;
  std::FILE* file_ = nullptr;
  LastOp last_ = LastOp::None;
};

}  // namespace tesser
