/*
 * Walks the chain of ARC headers in a stream and either lists the entries or decodes them into a
 * sink. List and Extract both run on ScanArchive, which hands each header to a callback and then
 * moves to the next by the packed size, so the callback may read all, some or none of the data.
 * Decoded bytes pass through a TEntryOutput whose writer updates the CRC and feeds the sink. A
 * failed entry is recorded and the scan goes on, while a broken header ends it.
 */
#include "desktop/ArcArchiveReader.h"

#include <cstring>
#include <functional>

#include "desktop/ArcDecode.h"
#include "desktop/ArchiveCodec.h"

namespace tesser {
namespace {

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8u); }
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8u) | (p[2] << 16u) | (static_cast<std::uint32_t>(p[3]) << 24u);
}

struct Header {
  int method = 0;
  std::string name;
  std::uint32_t packed = 0;
  std::uint32_t size = 0;
  std::uint32_t time = 0;  // DOS date << 16 | time
  std::uint16_t crc = 0;
};

// One header at the stream's position. False: the end entry.
bool ReadHeader(Stream& in, Header& h) {
  std::uint8_t head[29];
  // Two bytes are read first because the end entry has no more than these.
  if (in.Read(head, 2) != 2) throw EArchiveError("the archive ends inside a header");
  if (head[0] != 0x1A) throw EArchiveError("no ARC header where one should be");
  h.method = head[1];
  if (h.method == 0) return false;
  // Name 13, packed size 4, date 2, time 2 and CRC 2 make 23; the original size adds 4.
  const std::size_t rest = h.method == 1 ? 23 : 27;  // method 1 has no separate original size
  if (in.Read(head + 2, rest) != rest) throw EArchiveError("the archive ends inside a header");
  const auto* name = reinterpret_cast<const char*>(head + 2);
  // A name that fills all 13 bytes has no terminating zero, so the length is bounded.
  h.name.assign(name, strnlen(name, 13));
  h.packed = Le32(head + 15);
  h.time = (Le16(head + 19) << 16) | Le16(head + 21);
  h.crc = static_cast<std::uint16_t>(Le16(head + 23));
  h.size = h.method == 1 ? h.packed : Le32(head + 25);
  return true;
}

void ScanArchive(Stream& in, const std::function<bool(const Header&)>& entry) {
  in.SetPosition(0);
  Header h;
  while (ReadHeader(in, h)) {
    const std::int64_t data_start = in.Position();
    // Checked before the callback, so no entry is started whose data the stream cannot hold.
    if (static_cast<std::int64_t>(h.packed) > in.Size() - data_start)
      throw EArchiveError("the archive ends inside the data of " + h.name);
    if (!entry(h)) return;
    in.SetPosition(data_start + h.packed);
  }
}

TArchiveEntry EntryOf(const Header& h) {
  return {h.name, static_cast<std::int64_t>(h.size), TEntryType::File, DosTimeToTime(h.time),
          static_cast<std::int64_t>(h.packed)};
}

}  // namespace

// Takes the running value, so the CRC of a long entry can be built block by block. The low bit
// goes first: from 0, the single byte 0x01 gives 0xC0C1.
std::uint16_t ArcCrc16(std::uint16_t crc, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

std::vector<TArchiveEntry> TArcArchiveReader::List() {
  std::unique_ptr<Stream> file;
  // The local pointer keeps an opened file alive until the scan is over; a stream given to the
  // constructor is not owned.
  Stream& in = in_ ? *in_ : *(file = OpenArchiveFile(path_));
  return ListByScan(
      "ARC",
      [&](const std::function<void(TArchiveEntry)>& add) {
        ScanArchive(in, [&](const Header& h) {
          add(EntryOf(h));
          return true;
        });
      },
      list_error_);
}

void TArcArchiveReader::Extract(const std::string* only, TExtractSink& sink) {
  std::unique_ptr<Stream> file;
  try {
    Stream& in = in_ ? *in_ : *(file = OpenArchiveFile(path_));
    ScanArchive(in, [&](const Header& h) {
      if (sink.Stopped()) return false;
      // The scan goes on after a match, so entries that share a name are all extracted.
      if (only && h.name != *only) return true;
      const bool known =
          h.method == 1 || h.method == 2 || h.method == 3 || h.method == 4 || h.method == 8 || h.method == 9;
      if (!known) {
        sink.Fail("Cannot extract " + h.name + ": compression method " + std::to_string(h.method) +
                  " is not supported");
        return true;
      }
      if (!sink.Begin(EntryOf(h))) return true;
      std::uint16_t crc = 0;
      TEntryOutput out(
          [&](const std::uint8_t* data, std::size_t size) {
            crc = ArcCrc16(crc, data, size);
            return sink.Write(data, size);
          },
          h.size);
      try {
        TPackedInput packed(in, h.packed);
        if (h.method <= 2) {
          std::uint8_t byte = 0;
          while (packed.Next(byte)) out.Put(byte);
          out.Flush();
        } else {
          ArcDecode(h.method, packed, out);
        }
        // Both branches have flushed by now. The CRC is updated only in the writer, so comparing
        // it earlier would miss the buffered tail.
        if (crc != h.crc || out.Count() != h.size) throw EArchiveError("CRC error");
      } catch (const TEntryOutput::Refused&) {
        // Refused is no std::exception, so without its own clause it would escape Extract. The
        // sink already knows the reason, and the next entry is tried.
        return true;
      } catch (const std::exception& e) {
        // Nothing marks an encrypted entry: its data just does not decode to its CRC.
        sink.Fail("Cannot extract " + h.name + ": " + e.what() + "; the entry may be encrypted");
        return true;
      }
      sink.End();
      return true;
    });
  } catch (const std::exception& e) {
    sink.Fail(std::string("Cannot read the ARC archive: ") + e.what());
  }
}

}  // namespace tesser
