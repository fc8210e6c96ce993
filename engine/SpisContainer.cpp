/*
 * Packs a block of memory into a container and unpacks it again. Compression tries deflate when
 * asked and falls back to a plain copy when that gains nothing, and the header records which was
 * used. Expansion checks the header, then the sizes, then the data, then the CRC, and hands over
 * the result only when all of them agree. The header and deflate set-up functions are exported so
 * that other code can produce the same format.
 */
#include "engine/SpisContainer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "crypto/CRC32.h"

namespace tesser {
namespace {

constexpr std::uint8_t kSignature[5] = {'S', 'P', 'I', 'S', 0x1A};
constexpr std::size_t kChunk = 64 * 1024;

void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

std::uint32_t GetU32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before its shift; a plain byte would promote to int, and
  // shifting a high one by 24 would reach the sign bit.
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

std::uint32_t Crc(std::span<const std::uint8_t> data) {
  // The register starts as all ones and is inverted at the end, so empty data has a CRC of 0. The
  // stream code has to use the same start and inversion to agree.
  std::uint32_t reg = 0xFFFFFFFFu;
  CRC32Update(reg, data);
  return ~reg;
}

void WriteHeader(std::uint8_t* out, const TSpisHeader& header) {
  std::memcpy(out, kSignature, 5);
  std::memcpy(out + 5, header.Method == TSpisMethod::Deflated ? "LZH" : "NON", 3);
  out[8] = TSpisHeader::Version;
  PutU32(out + 9, header.OriginalSize);
  PutU32(out + 13, header.CodedSize);
  PutU32(out + 17, header.CRC);
}

std::vector<std::uint8_t> Stored(std::span<const std::uint8_t> data, std::uint32_t crc) {
  std::vector<std::uint8_t> out(TSpisHeader::Size + data.size());
  const auto size = static_cast<std::uint32_t>(data.size());
  WriteHeader(out.data(), {TSpisMethod::Stored, size, size, crc});
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!data.empty()) std::memcpy(out.data() + TSpisHeader::Size, data.data(), data.size());
  return out;
}

// zlib-coded data, or nothing when it does not come out smaller than the input.
std::vector<std::uint8_t> Deflated(std::span<const std::uint8_t> data, const TSpisProgress& progress) {
  // The result leaves the first 21 bytes free, so SpisCompress can write the header in place
  // without moving the coded data.
  z_stream z{};
  if (!SpisDeflateInit(z)) throw ESpisContainer("Compression could not start");
  std::vector<std::uint8_t> coded(TSpisHeader::Size + std::min<std::size_t>(data.size(), kChunk) + 64);
  std::size_t used = TSpisHeader::Size;
  std::size_t offset = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    const std::size_t take = std::min(kChunk, data.size() - offset);
    z.next_in = const_cast<Bytef*>(data.data() + offset);
    z.avail_in = static_cast<uInt>(take);
    offset += take;
    // The last piece carries Z_FINISH. Empty input gets there at once, with nothing taken.
    const int flush = offset == data.size() ? Z_FINISH : Z_NO_FLUSH;
    // A full output area means deflate may hold more for the same input, and after Z_FINISH it has
    // to be called until it reports the end of the stream.
    do {
      // Growing may move the buffer, so next_out is set again from data() after it and not carried
      // over between calls.
      if (coded.size() - used < kChunk) coded.resize(coded.size() + kChunk);
      z.next_out = coded.data() + used;
      z.avail_out = static_cast<uInt>(coded.size() - used);
      status = deflate(&z, flush);
      // The output area runs to the end of the vector, so whatever is not still available has been
      // used.
      used = coded.size() - z.avail_out;
    } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    // The product is taken in 64 bits so that it cannot wrap where size_t is 32 bits. 64 KiB done
    // of 256 KiB reports 25.
    if (progress && !data.empty())
      progress(static_cast<int>(100 * static_cast<std::uint64_t>(offset) / data.size()));
    if (used - TSpisHeader::Size >= data.size() && data.size() > 0) break;  // no gain: store instead
  }
  deflateEnd(&z);
  // Covers the early break above as well as a finished stream that did not shrink. Empty data ends
  // here too, as no coded form is smaller than 0 bytes.
  if (status != Z_STREAM_END || used - TSpisHeader::Size >= data.size()) return {};
  coded.resize(used);
  return coded;
}

// Inflates exactly want bytes from data, which it must use up. The output grows as data arrives rather
// than by the size the header states, so a short container claiming a large original costs what it
// holds, not what it claims.
bool Inflate(std::span<const std::uint8_t> data, std::size_t want, std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw ESpisContainer("Expansion could not start");
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  std::size_t used = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    // Grows only when the buffer is full: for a want of 200 KiB the sizes are 64, 128 and then 200
    // KiB.
    if (used == out.size() && used < want) out.resize(std::min(want, std::max(kChunk, 2 * used)));
    // Once the stated size is reached, one spare byte catches output beyond it.
    std::uint8_t spare = 0;
    // After the growth step a full buffer means want has been reached. With a want of 0 this holds
    // from the first round.
    const bool full = used == out.size();
    z.next_out = full ? &spare : out.data() + used;
    z.avail_out = full ? 1 : static_cast<uInt>(out.size() - used);
    status = inflate(&z, Z_NO_FLUSH);
    if (full && z.avail_out == 0) break;  // longer than stated
    if (!full) used = out.size() - z.avail_out;
    // With room left and no input, another call could add nothing. With the output full, some may
    // still be held back, so the loop goes on.
    if (status == Z_OK && z.avail_in == 0 && z.avail_out > 0) break;  // the data ends before the stream
  }
  // All three are needed: the stream ended, it gave the stated size, and no coded bytes are left
  // over. The buffer never grows past want, so a match also means it needs no trimming.
  const bool whole = status == Z_STREAM_END && used == want && z.avail_in == 0;
  inflateEnd(&z);
  return whole;
}

[[noreturn]] void Refuse(const std::string& why) {
  throw ESpisContainer("Not a valid compressed container: " + why);
}

}  // namespace

// Expects a zeroed z, since zlib reads its allocator fields. On true the caller owes a deflateEnd;
// on false nothing is left to release.
bool SpisDeflateInit(z_stream_s& z) {
  const TSpisDeflateSettings& s = SpisDeflateSettings;
  if (deflateInit(&z, s.Level) != Z_OK) return false;
  if (deflateTune(&z, s.GoodLength, s.MaxLazy, s.NiceLength, s.MaxChain) == Z_OK) return true;
  deflateEnd(&z);
  return false;
}

bool BeginsWithSpis(std::span<const std::uint8_t> bytes) {
  // Compares the four letters only; ReadSpisHeader also requires the fifth signature byte, so a
  // true here does not promise a readable header.
  return bytes.size() >= 4 && std::memcmp(bytes.data(), kSignature, 4) == 0;
}

std::vector<std::uint8_t> SpisCompress(std::span<const std::uint8_t> data, TSpisMethod method,
                                       const TSpisProgress& progress) {
  // Keeps both sizes within their 32-bit fields; 4294967295 itself is refused as well. The coded
  // size needs no check, being smaller than the data.
  if (data.size() >= std::numeric_limits<std::uint32_t>::max())
    throw ESpisContainer("Data too large to compress");
  const std::uint32_t crc = Crc(data);
  if (progress) progress(0);
  if (method == TSpisMethod::Deflated) {
    std::vector<std::uint8_t> coded = Deflated(data, progress);
    // An empty result is the signal to store, as a deflated one holds at least the header room.
    if (!coded.empty()) {
      WriteHeader(coded.data(), {TSpisMethod::Deflated, static_cast<std::uint32_t>(data.size()),
                                 static_cast<std::uint32_t>(coded.size() - TSpisHeader::Size), crc});
      if (progress) progress(100);
      return coded;
    }
  }
  std::vector<std::uint8_t> stored = Stored(data, crc);
  if (progress) progress(100);
  return stored;
}

void WriteSpisHeader(const TSpisHeader& header, std::span<std::uint8_t, TSpisHeader::Size> out) {
  WriteHeader(out.data(), header);
}

TSpisHeader ReadSpisHeader(std::span<const std::uint8_t> bytes) {
  // Comes first because the reads below use fixed offsets up to byte 20.
  if (bytes.size() < TSpisHeader::Size) Refuse("header truncated");
  if (std::memcmp(bytes.data(), kSignature, 5) != 0) Refuse("no SPIS signature");
  TSpisHeader header;
  if (std::memcmp(bytes.data() + 5, "LZH", 3) == 0)
    header.Method = TSpisMethod::Deflated;
  else if (std::memcmp(bytes.data() + 5, "NON", 3) == 0)
    header.Method = TSpisMethod::Stored;
  else
    Refuse("unknown method");
  if (bytes[8] != TSpisHeader::Version) Refuse("unknown version " + std::to_string(bytes[8]));
  header.OriginalSize = GetU32(bytes.data() + 9);
  header.CodedSize = GetU32(bytes.data() + 13);
  header.CRC = GetU32(bytes.data() + 17);
  return header;
}

std::size_t SpisExpand(std::span<const std::uint8_t> container, std::size_t max_original,
                       std::vector<std::uint8_t>& output) {
  // Cleared before the first check, and filled by a move after the last one, so a refusal leaves
  // it empty.
  output.clear();
  const TSpisHeader header = ReadSpisHeader(container);
  const auto coded = container.subspan(TSpisHeader::Size);
  // Must precede the call to first, which requires the count to lie within the span.
  if (header.CodedSize > coded.size()) Refuse("coded size beyond the data");
  if (header.OriginalSize > max_original) Refuse("original size over the limit");
  const auto data = coded.first(header.CodedSize);

  std::vector<std::uint8_t> expanded;
  if (header.Method == TSpisMethod::Stored) {
    if (header.CodedSize != header.OriginalSize) Refuse("stored size mismatch");
    expanded.assign(data.begin(), data.end());
  } else if (!Inflate(data, header.OriginalSize, expanded)) {
    Refuse("coded data damaged");
  }
  if (Crc(expanded) != header.CRC) Refuse("CRC mismatch");
  output = std::move(expanded);
  // With 100 coded bytes this is 121, whatever follows in the input.
  return TSpisHeader::Size + header.CodedSize;
}

}  // namespace tesser
