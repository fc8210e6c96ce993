/*
 * Reads a Zip archive's central directory by hand and maps the start of each entry's data to its
 * packed size and FIFO mark. FindDirectory searches backwards from the file's end for the
 * directory, ReadRecord decodes one record at a time from a copy in memory, and ReadZipDirectory
 * follows each record to its local header to learn where the data begins. Numbers from the file
 * are checked against its size before they serve as positions. One bad record discards the whole
 * result, so callers get a full map or an empty one.
 */
#include "desktop/ZipDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "desktop/ExtractSink.h"
#include "platform/UniqueFd.h"

namespace tesser {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::size_t kEnd64LocatorSize = 20;
constexpr std::size_t kEnd64Size = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint32_t kUnixHost = 3;
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kFifoType = 0010000;
// A directory of kMaxExtractEntries entries with long names fits well inside this.
constexpr std::uint64_t kMaxDirectoryBytes = 256ull << 20;

// Zip numbers are little-endian, so the last byte is taken first: 50 4B 05 06 gives 0x06054b50.
// The caller makes sure that p holds that many bytes.
std::uint64_t Le(const std::uint8_t* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

// True only when all size bytes were read; reaching the end of the file early is a failure. pread
// leaves the descriptor's own position alone.
bool ReadAt(int fd, std::int64_t offset, void* buffer, std::size_t size) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

struct TDirectoryPlace {
  std::int64_t offset = 0;  // in the file, data before the archive counted
  std::uint64_t size = 0;
  std::uint64_t count = 0;
  std::int64_t base = 0;  // added to every stored offset
};

bool FindDirectory(int fd, std::int64_t file_size, TDirectoryPlace& place) {
  // The end record is followed only by its comment, so it starts within the last 22 + 65535 =
  // 65557 bytes.
  const auto tail = static_cast<std::size_t>(std::min<std::int64_t>(file_size, kEndSize + kMaxComment));
  if (tail < kEndSize) return false;
  std::vector<std::uint8_t> bytes(tail);
  if (!ReadAt(fd, file_size - static_cast<std::int64_t>(tail), bytes.data(), tail)) return false;
  // The last end record whose comment fits what follows it.
  std::size_t at = tail - kEndSize + 1;
  do {
    // The first step lands on tail - 22, the last place where an end record fits. The loop also
    // stops at 0 without a match, hence the second look at the signature below.
    --at;
  } while (at > 0 && !(Le(&bytes[at], 4) == kEndSignature && at + kEndSize + Le(&bytes[at + 20], 2) <= tail));
  if (Le(&bytes[at], 4) != kEndSignature) return false;
  const std::int64_t end_at = file_size - static_cast<std::int64_t>(tail - at);
  place.count = Le(&bytes[at + 10], 2);
  place.size = Le(&bytes[at + 12], 4);
  std::uint64_t stored_offset = Le(&bytes[at + 16], 4);
  std::int64_t directory_end = end_at;
  std::uint8_t locator[kEnd64LocatorSize];
  // A Zip64 archive has a 20-byte locator right before the end record. It leads to a larger record
  // whose 64-bit fields replace the three values read above.
  if (end_at >= static_cast<std::int64_t>(kEnd64LocatorSize) &&
      ReadAt(fd, end_at - static_cast<std::int64_t>(kEnd64LocatorSize), locator, sizeof locator) &&
      Le(locator, 4) == kEnd64LocatorSignature) {
    const std::uint64_t record_at = Le(locator + 8, 8);
    std::uint8_t record[kEnd64Size];
    if (record_at > static_cast<std::uint64_t>(end_at) ||
        !ReadAt(fd, static_cast<std::int64_t>(record_at), record, sizeof record) ||
        Le(record, 4) != kEnd64Signature)
      return false;
    place.count = Le(record + 32, 8);
    place.size = Le(record + 40, 8);
    stored_offset = Le(record + 48, 8);
    // The Zip64 record and its locator stand between the directory and the end record, so the
    // directory ends 56 + 20 = 76 bytes earlier.
    directory_end = end_at - static_cast<std::int64_t>(kEnd64LocatorSize + kEnd64Size);
  }
  // Comes before the caller allocates place.size bytes, so a made-up size cannot ask for more than
  // kMaxDirectoryBytes.
  if (place.count > kMaxExtractEntries || place.size > kMaxDirectoryBytes ||
      place.size > static_cast<std::uint64_t>(directory_end))
    return false;
  place.offset = directory_end - static_cast<std::int64_t>(place.size);
  // Data before the archive (a self-extractor) moves every offset the archive stores.
  if (stored_offset > static_cast<std::uint64_t>(place.offset)) return false;
  // The directory is located by counting back from its end, not by its stored offset, and the
  // difference is the length of the data in front. Found at 9000 but stored as 4000, it gives a
  // base of 5000.
  place.base = place.offset - static_cast<std::int64_t>(stored_offset);
  return true;
}

struct TCentralRecord {
  std::uint64_t packed = 0;
  std::uint64_t local = 0;
  bool fifo = false;
};

// The record at bytes[at], at moved past it. False when it does not fit or is no record.
bool ReadRecord(const std::vector<std::uint8_t>& bytes, std::size_t& at, TCentralRecord& record) {
  // The size is tested first, so bytes[at] is not touched at the end of the buffer. at never
  // passes that end, because it moves only after a whole record was found to fit; the subtraction
  // therefore cannot wrap.
  if (bytes.size() - at < kCentralSize || Le(&bytes[at], 4) != kCentralSignature) return false;
  const std::uint8_t* r = &bytes[at];
  const std::size_t name = Le(r + 28, 2), extra = Le(r + 30, 2), comment = Le(r + 32, 2);
  if (bytes.size() - at - kCentralSize < name + extra + comment) return false;
  const bool size_in_extra = Le(r + 24, 4) == 0xFFFFFFFF;
  record.packed = Le(r + 20, 4);
  record.local = Le(r + 42, 4);
  const auto attributes = static_cast<std::uint32_t>(Le(r + 38, 4));
  // The high byte of the version field names the host, and the upper half of the attributes holds
  // the Unix mode. For example, 0x0314 gives host 3, and attributes 0x11A40000 give mode 010644,
  // whose type bits are 0010000, a FIFO.
  record.fifo = Le(r + 4, 2) >> 8 == kUnixHost && (attributes >> 16 & kTypeMask) == kFifoType;
  // Zip64: the fields that do not fit hold all ones and come, in order, in the extra field.
  const std::uint8_t* field = r + kCentralSize + name;
  for (std::size_t left = extra; left >= 4;) {
    const std::size_t length = Le(field + 2, 2);
    // A field that claims more than is left ends the walk, but the record is kept with the values
    // read so far. Each round consumes at least 4 bytes, so the loop ends.
    if (length > left - 4) break;
    if (Le(field, 2) == kZip64Extra) {
      // The unpacked size comes first in the Zip64 field when its 32-bit form is all ones, so its
      // 8 bytes are stepped over. With all three values moved there, packed is at 8 and local at
      // 16; with local alone, it is at 0.
      std::size_t used = size_in_extra ? 8 : 0;
      auto take = [&](std::uint64_t& value) {
        // A value that fitted in 32 bits takes no room in the field, so used must not advance for
        // it.
        if (value != 0xFFFFFFFF || used + 8 > length) return;
        value = Le(field + 4 + used, 8);
        used += 8;
      };
      take(record.packed);
      take(record.local);
    }
    field += 4 + length;
    left -= 4 + length;
  }
  at += kCentralSize + name + extra + comment;
  return true;
}

}  // namespace

TZipDirectory ReadZipDirectory(const std::string& path) {
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!file.Valid() || ::fstat(file.Get(), &st) != 0) return {};
  const std::int64_t file_size = st.st_size;
  TDirectoryPlace place;
  if (!FindDirectory(file.Get(), file_size, place)) return {};
  std::vector<std::uint8_t> bytes(place.size);
  if (!ReadAt(file.Get(), place.offset, bytes.data(), bytes.size())) return {};

  TZipDirectory directory;
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < place.count; ++i) {
    TCentralRecord record;
    if (!ReadRecord(bytes, at, record)) return {};
    std::uint8_t local[kLocalSize];
    // Compared while still unsigned: a huge stored offset would turn negative in the cast below
    // and slip past an upper limit.
    if (record.local > static_cast<std::uint64_t>(file_size - place.base)) return {};
    const std::int64_t local_at = place.base + static_cast<std::int64_t>(record.local);
    if (!ReadAt(file.Get(), local_at, local, sizeof local) || Le(local, 4) != kLocalSignature) return {};
    // The lengths come from the local header because its extra field may differ from the central
    // one. A header at 100 with a 5-byte name and no extra puts the data at 100 + 30 + 5 = 135.
    const std::int64_t data_at =
        local_at + static_cast<std::int64_t>(kLocalSize + Le(local + 26, 2) + Le(local + 28, 2));
    if (data_at > file_size) return {};
    // Cut to what the file can hold: in a file of 1000 bytes, data at 900 with a stated size of
    // 500 counts as 100.
    const auto packed = static_cast<std::int64_t>(
        std::min<std::uint64_t>(record.packed, static_cast<std::uint64_t>(file_size - data_at)));
    // Two records of one local header: the smaller size and either one's FIFO mark hold.
    const auto [found, fresh] = directory.try_emplace(data_at, TZipDirectoryEntry{packed, record.fifo});
    if (!fresh) {
      found->second.Packed = std::min(found->second.Packed, packed);
      found->second.Fifo = found->second.Fifo || record.fifo;
    }
  }
  return directory;
}

}  // namespace tesser
