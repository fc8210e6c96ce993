/*
 * Feeds decoders with the bytes or bits of one entry, collects what they write into blocks, and
 * holds helpers the archive readers share. TPackedInput reads the stream in blocks and TMsbBits
 * takes its bytes from there, while TEntryOutput hands its blocks to a writer. ListByScan turns a
 * scan that may raise part way into a list plus an error text.
 */
#include "desktop/ArchiveCodec.h"

#include <ctime>

namespace tesser {

bool TPackedInput::Next(std::uint8_t& byte) {
  if (pos_ == size_) {
    if (left_ == 0) return false;
    const std::size_t want = left_ < sizeof buffer_ ? static_cast<std::size_t>(left_) : sizeof buffer_;
    size_ = in_.Read(buffer_, want);
    pos_ = 0;
    if (size_ == 0) {
      // If the stream ends before the packed size is reached, later calls also report the end.
      left_ = 0;
      return false;
    }
    left_ -= size_;
  }
  byte = buffer_[pos_++];
  return true;
}

std::uint8_t TPackedInput::Byte() {
  std::uint8_t byte = 0;
  if (!Next(byte)) throw EArchiveError("the packed data ends early");
  return byte;
}

unsigned TMsbBits::Bit() {
  if (left_ == 0) {
    byte_ = in_.Byte();
    left_ = 8;
  }
  --left_;
  return (byte_ >> left_) & 1u;
}

// The first bit read becomes the highest: from byte 0xA0, three bits give 5. A count of 0 reads
// nothing and gives 0.
unsigned TMsbBits::Bits(int count) {
  unsigned value = 0;
  for (int i = 0; i < count; ++i) value = (value << 1) | Bit();
  return value;
}

void TEntryOutput::Flush() {
  if (buffer_.empty()) return;
  const bool ok = writer_(buffer_.data(), buffer_.size());
  // Emptied before the throw, so refused bytes are not offered again.
  buffer_.clear();
  if (!ok) throw Refused{};
}

std::time_t DosTimeToTime(std::uint32_t dos) {
  std::tm t{};
  t.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
  t.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
  t.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
  t.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
  t.tm_min = static_cast<int>((dos >> 5) & 0x3F);
  t.tm_sec = static_cast<int>(dos & 0x1F) * 2;
  t.tm_isdst = -1;
  // Checked here because mktime would carry values out of range into the next unit instead of
  // failing. Seconds are stored halved, so 29 means 58 and 30 is refused.
  if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_hour > 23 || t.tm_min > 59 || t.tm_sec > 59)
    return 0;
  const std::time_t value = std::mktime(&t);
  return value == static_cast<std::time_t>(-1) ? 0 : value;
}

std::unique_ptr<Stream> OpenArchiveFile(const std::string& path) {
  try {
    return std::make_unique<FileStream>(path, FileMode::OpenRead);
  } catch (const std::exception& e) {
    throw EArchiveError("Cannot read " + path + ": " + e.what());
  }
}

std::vector<TArchiveEntry> ListByScan(
    const std::string& kind, const std::function<void(const std::function<void(TArchiveEntry)>&)>& scan,
    std::string& list_error) {
  std::vector<TArchiveEntry> entries;
  list_error.clear();
  try {
    scan([&](TArchiveEntry entry) {
      if (entries.size() >= kMaxExtractEntries)
        throw EArchiveError("Too many entries in the " + kind + " archive");
      entries.push_back(std::move(entry));
    });
  } catch (const std::exception& e) {
    const std::string why = "Cannot read the " + kind + " archive: " + e.what();
    // A full list raises too, so passing the cap is not reported as a shortened listing.
    if (entries.empty() || entries.size() >= kMaxExtractEntries) throw EArchiveError(why);
    list_error = why;
  }
  return entries;
}

}  // namespace tesser
