#pragma once
// Byte and bit sources over one entry's packed data, and the buffered output its decoder writes, for our
// own readers of old archive formats. The source never reads past the entry's packed size; the output
// never passes the size its header declares.
//
// Failure contract: reading past the packed data, or writing past the declared size, raises
// EArchiveError; TEntryOutput raises TEntryOutput::Refused when its writer refused the bytes (the sink
// has recorded why).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/ExtractSink.h"
#include "platform/Stream.h"

namespace tesser {

class TPackedInput {
 public:
  // Reads at most limit bytes from the stream's position.
  TPackedInput(Stream& in, std::uint64_t limit) : in_(in), left_(limit) {}
  // False at the end of the packed data.
  bool Next(std::uint8_t& byte);
  std::uint8_t Byte();  // raises at the end
  std::uint64_t Left() const { return left_ + (size_ - pos_); }

 private:
  Stream& in_;
  std::uint64_t left_;
  std::uint8_t buffer_[16 * 1024];
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
};

// Bits from the high end of each byte first (ARJ).
class TMsbBits {
 public:
  explicit TMsbBits(TPackedInput& in) : in_(in) {}
  unsigned Bit();
  unsigned Bits(int count);  // count 0..16

 private:
  TPackedInput& in_;
  unsigned byte_ = 0;
  int left_ = 0;
};

class TEntryOutput {
 public:
  struct Refused {};
  using TWriter = std::function<bool(const std::uint8_t* data, std::size_t size)>;
  TEntryOutput(TWriter writer, std::uint64_t limit) : writer_(std::move(writer)), limit_(limit) {}
  void Put(std::uint8_t byte) {
    if (count_ == limit_) throw EArchiveError("more data than the header declares");
    ++count_;
    buffer_.push_back(byte);
    if (buffer_.size() >= 64 * 1024) Flush();
  }
  void Flush();
  std::uint64_t Count() const { return count_; }

 private:
  TWriter writer_;
  std::uint64_t limit_;
  std::uint64_t count_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// The local time of a DOS date (high 16 bits) and time (low 16 bits); 0 when it is not a valid one.
std::time_t DosTimeToTime(std::uint32_t dos);

// The archive file opened for reading; raises EArchiveError naming it.
std::unique_ptr<Stream> OpenArchiveFile(const std::string& path);

// The entries a scan of an old archive gives, at most kMaxExtractEntries. scan calls add once per entry
// and raises on a broken header: with entries already listed they stay and the reason goes to list_error
// ("Cannot read the <kind> archive: …"); with none, or past the cap, EArchiveError is raised.
std::vector<TArchiveEntry> ListByScan(
    const std::string& kind, const std::function<void(const std::function<void(TArchiveEntry)>&)>& scan,
    std::string& list_error);

}  // namespace tesser
