/*
 * Reads ARJ archives by checking the main header and then going from one local header to the next,
 * for a listing or for extraction. ScanArchive owns the movement through the stream: it notes
 * where an entry's data starts, calls back, and then seeks past the packed size whatever the
 * callback has read. Extract filters by name, refuses what it cannot decode, and sends the rest
 * through a TEntryOutput that updates the CRC-32 and feeds the sink. Errors within an entry leave
 * the scan running, whereas header errors stop it.
 */
#include "desktop/ArjArchiveReader.h"

#include <zlib.h>

#include <cstring>
#include <functional>

#include "desktop/ArchiveCodec.h"
#include "desktop/ArjDecode.h"

namespace tesser {
namespace {

constexpr std::size_t kMaxBasicHeader = 2600;
constexpr std::uint8_t kGarbled = 0x01;
constexpr std::uint8_t kVolume = 0x04;
constexpr std::uint8_t kExtFile = 0x08;
constexpr int kUnixHost = 2;
constexpr int kBinary = 0, kText = 1, kFolder = 3;

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8u); }
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8u) | (p[2] << 16u) | (static_cast<std::uint32_t>(p[3]) << 24u);
}

void ReadExact(Stream& in, void* buffer, std::size_t size) {
  if (in.Read(buffer, size) != size) throw EArchiveError("the archive ends inside a header");
}

// Serves for the main header and for local ones; ReadHeader sets every field, so one object can be
// reused along the scan.
struct Header {
  std::uint8_t flags = 0;
  int host = 0;
  int method = 0;
  int type = 0;
  std::uint32_t time = 0;
  std::uint32_t packed = 0;
  std::uint32_t size = 0;
  std::uint32_t crc = 0;
  std::string name;
};

// One header at the stream's position, with its extended headers skipped. False: the end marker.
bool ReadHeader(Stream& in, Header& h) {
  std::uint8_t head[4];
  ReadExact(in, head, 4);
  if (head[0] != 0x60 || head[1] != 0xEA) throw EArchiveError("no ARJ header where one should be");
  const std::size_t size = Le16(head + 2);
  // A size of 0 is the whole end marker, so nothing after it is read.
  if (size == 0) return false;
  // Tested before the size is used to allocate and read.
  if (size > kMaxBasicHeader) throw EArchiveError("an ARJ header is too long");
  // The 4 extra bytes are the CRC that follows the header and is not part of what it covers.
  std::vector<std::uint8_t> data(size + 4);
  ReadExact(in, data.data(), data.size());
  if (crc32(0, data.data(), static_cast<uInt>(size)) != Le32(data.data() + size))
    throw EArchiveError("header CRC error");
  const std::size_t first = data[0];
  // The first byte gives the length of the fixed part, where the name then starts. At least 30
  // keeps the fields up to byte 23 inside it, and at most size keeps the name inside the checked
  // header.
  if (first < 30 || first > size) throw EArchiveError("an ARJ header is malformed");
  h.host = data[3];
  h.flags = data[4];
  h.method = data[5];
  h.type = data[6];
  h.time = Le32(&data[8]);
  h.packed = Le32(&data[12]);
  h.size = Le32(&data[16]);
  h.crc = Le32(&data[20]);
  const auto* name = reinterpret_cast<const char*>(&data[first]);
  // The name ends at its zero byte or at the end of the header, and is empty when first equals
  // size.
  h.name.assign(name, strnlen(name, size - first));
  // Each extended header is a 2-byte size, that many bytes and a 4-byte CRC, skipped without a
  // check: a size of 10 moves 14 bytes on. A size of 0 ends the chain, and the entry's data begins
  // right after it.
  for (;;) {
    std::uint8_t ext[2];
    ReadExact(in, ext, 2);
    const std::uint32_t ext_size = Le16(ext);
    if (ext_size == 0) break;
    if (in.Size() - in.Position() < static_cast<std::int64_t>(ext_size) + 4)
      throw EArchiveError("the archive ends inside a header");
    in.Seek(ext_size + 4, SeekOrigin::Current);
  }
  return true;
}

// Calls entry(header, error) for each local header; an entry that reads no data must leave the
// stream where it was. Broken headers raise.
void ScanArchive(Stream& in, const std::function<bool(const Header&)>& entry) {
  in.SetPosition(0);
  Header main;
  if (!ReadHeader(in, main)) throw EArchiveError("not an ARJ archive");
  // The main header carries type 2. An archive that starts with any other entry is refused before
  // its entries are looked at.
  if (main.type != 2) throw EArchiveError("not an ARJ archive");
  if (main.flags & kVolume) throw EArchiveError("multi-volume ARJ archives are not supported");
  Header h;
  while (ReadHeader(in, h)) {
    const std::int64_t data_start = in.Position();
    // Compared with what is left of the stream, so a shortened archive is reported by the entry's
    // name before decoding starts.
    if (static_cast<std::int64_t>(h.packed) > in.Size() - data_start)
      throw EArchiveError("the archive ends inside the data of " + h.name);
    if (!entry(h)) return;
    in.SetPosition(data_start + h.packed);
  }
}

// Gives folders a size of 0 and a closing slash if they have none, so a folder stored as docs is
// listed as docs/.
TArchiveEntry EntryOf(const Header& h) {
  TArchiveEntry e;
  e.Name = h.name;
  e.Type = h.type == kFolder ? TEntryType::Folder : TEntryType::File;
  e.Size = h.type == kFolder ? 0 : static_cast<std::int64_t>(h.size);
  e.Packed = static_cast<std::int64_t>(h.packed);
  // Unix hosts store their own time stamp; the others a DOS date and time.
  e.Modified = h.host == kUnixHost ? static_cast<std::time_t>(h.time) : DosTimeToTime(h.time);
  if (e.Type == TEntryType::Folder && (e.Name.empty() || (e.Name.back() != '/' && e.Name.back() != '\\')))
    e.Name += '/';
  return e;
}

// Why the entry cannot be read; empty when it can.
std::string Refusal(const Header& h) {
  if (h.flags & kGarbled) return "garbled (password) entries are not supported";
  if (h.flags & (kVolume | kExtFile)) return "multi-volume archives are not supported";
  if (h.type != kBinary && h.type != kText && h.type != kFolder) return "entry type not supported";
  if (h.type != kFolder && h.method > 4) return "unknown compression method";
  return {};
}

}  // namespace

std::vector<TArchiveEntry> TArjArchiveReader::List() {
  std::unique_ptr<Stream> file;
  Stream& in = in_ ? *in_ : *(file = OpenArchiveFile(path_));
  return ListByScan(
      "ARJ",
      [&](const std::function<void(TArchiveEntry)>& add) {
        ScanArchive(in, [&](const Header& h) {
          add(EntryOf(h));
          return true;
        });
      },
      list_error_);
}

void TArjArchiveReader::Extract(const std::string* only, TExtractSink& sink) {
  std::unique_ptr<Stream> file;
  try {
    Stream& in = in_ ? *in_ : *(file = OpenArchiveFile(path_));
    ScanArchive(in, [&](const Header& h) {
      if (sink.Stopped()) return false;
      const TArchiveEntry entry = EntryOf(h);
      // Compares the name as List gives it, with the slash added to folders; h.name would not
      // match a folder chosen from the listing.
      if (only && entry.Name != *only) return true;
      // Comes after the name filter, so an entry nobody asked for records no failure.
      if (const std::string why = Refusal(h); !why.empty()) {
        sink.Fail("Cannot extract " + h.name + ": " + why);
        return true;
      }
      if (!sink.Begin(entry)) return true;
      // A folder is complete without data; any it has is passed over by the scan.
      if (entry.Type == TEntryType::Folder) {
        sink.End();
        return true;
      }
      // crc32 with a null buffer gives the starting value, which the writer then carries from
      // block to block.
      uLong crc = crc32(0, nullptr, 0);
      TEntryOutput out(
          [&](const std::uint8_t* data, std::size_t size) {
            crc = crc32(crc, data, static_cast<uInt>(size));
            return sink.Write(data, size);
          },
          h.size);
      try {
        TPackedInput packed(in, h.packed);
        // Stored data runs to the end of the packed bytes, while ArjDecode stops once it has
        // produced h.size bytes.
        if (h.method == 0) {
          std::uint8_t byte = 0;
          while (packed.Next(byte)) out.Put(byte);
          out.Flush();
        } else {
          ArjDecode(h.method, packed, h.size, out);
        }
        // Tested before the CRC so that short data gets its own message. Data that is too long has
        // already raised in Put.
        if (out.Count() != h.size) throw EArchiveError("the data is shorter than the header declares");
        if (crc != h.crc) throw EArchiveError("CRC error");
      } catch (const TEntryOutput::Refused&) {
        // Needs its own clause because Refused is no std::exception and would otherwise leave
        // Extract.
        return true;
      } catch (const std::exception& e) {
        sink.Fail("Cannot extract " + h.name + ": " + e.what());
        return true;
      }
      // Reached only when both size and CRC match.
      sink.End();
      return true;
    });
  } catch (const std::exception& e) {
    sink.Fail(std::string("Cannot read the ARJ archive: ") + e.what());
  }
}

}  // namespace tesser
