/*
 * Does the container work on streams, holding about a chunk at a time instead of the whole data.
 * Compression writes a blank header, then the coded or stored data, and goes back to fill in the
 * sizes and CRC; so both streams must allow seeking. A trial on the first chunk decides whether
 * deflating is worth starting, and a rewind undoes it if the whole does not shrink. The expander
 * works the other way round: Feed takes pieces of any length and passes the opened bytes on, and
 * Finish gives the verdict once the input is complete.
 */
#include "engine/SpisStream.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "crypto/CRC32.h"

namespace tesser {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

[[noreturn]] void Refuse(const std::string& why) {
  throw ESpisContainer("Not a valid compressed container: " + why);
}

// Ties deflateEnd to scope, so an exception from a sink still frees zlib's state. It cannot be
// copied because that state points back to its own z_stream.
struct DeflateStream {
  DeflateStream() {
    if (!SpisDeflateInit(z)) throw ESpisContainer("Compression could not start");
  }
  ~DeflateStream() { deflateEnd(&z); }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  // Deflates the input (the last piece with finish), handing each piece of output to sink.
  template <typename Sink>
  void Run(std::span<const std::uint8_t> input, bool finish, std::vector<std::uint8_t>& scratch,
           Sink&& sink) {
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    const int flush = finish ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      z.next_out = scratch.data();
      z.avail_out = static_cast<uInt>(scratch.size());
      status = deflate(&z, flush);
      // Z_BUF_ERROR is let through: it occurs when the previous round filled scratch exactly and
      // nothing more was pending.
      if (status == Z_STREAM_ERROR) throw ESpisContainer("Compression failed");
      // The piece is a view of scratch, overwritten in the next round, so the sink must use or
      // copy it at once. It may be empty.
      sink(std::span<const std::uint8_t>(scratch.data(), scratch.size() - z.avail_out));
    } while (z.avail_out == 0 || (finish && status != Z_STREAM_END));
  }

  z_stream z{};
};

// Reads up to count bytes, fewer only at the end of the source.
std::size_t ReadFully(Stream& source, std::uint8_t* buffer, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    // A short read does not mean the end of the source; only a read of 0 does.
    const std::size_t read = source.Read(buffer + got, count - got);
    if (read == 0) break;
    got += read;
  }
  return got;
}

// True when the trial bytes deflate to fewer bytes; the deflated form, when it is the whole.
bool TrialShrinks(std::span<const std::uint8_t> trial, std::vector<std::uint8_t>& scratch,
                  std::vector<std::uint8_t>& coded) {
  // Uses a stream of its own and finishes it, so coded is complete in itself but cannot be
  // continued with more data.
  DeflateStream deflater;
  coded.clear();
  deflater.Run(trial, true, scratch, [&coded](std::span<const std::uint8_t> piece) {
    coded.insert(coded.end(), piece.begin(), piece.end());
  });
  return !trial.empty() && coded.size() < trial.size();
}

}  // namespace

TSpisHeader SpisCompressStream(Stream& source, Stream& out, TSpisMethod method,
                               const TSpisProgress& progress) {
  const std::int64_t source_start = source.Position();
  const std::int64_t size64 = source.Size() - source_start;
  if (size64 >= std::numeric_limits<std::uint32_t>::max()) throw ESpisContainer("Data too large to compress");
  // A position beyond the end gives a negative size, which is treated as empty.
  const auto size = static_cast<std::size_t>(std::max<std::int64_t>(size64, 0));
  const std::int64_t out_start = out.Position();
  std::array<std::uint8_t, TSpisHeader::Size> head{};
  // Reserves the header's place; its sizes, method and CRC are known only at the end.
  out.WriteBuffer(head);
  if (progress) progress(0);
  auto report = [&](std::size_t done) {
    if (progress && size > 0) progress(static_cast<int>(100 * static_cast<std::uint64_t>(done) / size));
  };

  // Large enough for every read below, as none asks for more than a chunk or than what remains.
  std::vector<std::uint8_t> input(std::min(size, kChunk));
  std::vector<std::uint8_t> scratch(kChunk);
  TSpisHeader header;
  header.OriginalSize = static_cast<std::uint32_t>(size);
  std::uint32_t crc = 0xFFFFFFFFu;

  bool deflated = false;
  if (method == TSpisMethod::Deflated) {
    std::vector<std::uint8_t> coded;
    const std::size_t trial = ReadFully(source, input.data(), input.size());
    if (trial != input.size()) throw EReadError("Stream read error");
    // When the first chunk does not shrink, the rest is not tried and the data is stored.
    if (TrialShrinks(std::span(input.data(), trial), scratch, coded)) {
      std::uint64_t written = 0;
      auto emit = [&](std::span<const std::uint8_t> piece) {
        out.WriteBuffer(piece);
        written += piece.size();
      };
      CRC32Update(crc, std::span(input.data(), trial));
      // A source of up to 64 KiB fits in the trial, whose finished output is used as it is.
      if (trial == size) {
        emit(coded);  // the trial was the whole
      } else {
        DeflateStream deflater;
        // The trial's stream is finished, so a longer source deflates its first chunk again in a
        // stream that stays open.
        deflater.Run(std::span(input.data(), trial), false, scratch, emit);
        report(trial);
        // Past the original size there is no gain: the whole is stored after all.
        for (std::size_t done = trial; done < size && written < size;) {
          const std::size_t got = ReadFully(source, input.data(), std::min(kChunk, size - done));
          // The header already counts on size bytes, so a source that ends sooner is an error and
          // not a shorter container.
          if (got == 0) throw EReadError("Stream read error");
          CRC32Update(crc, std::span(input.data(), got));
          done += got;
          // Only the piece that reaches size finishes the stream.
          deflater.Run(std::span(input.data(), got), done == size, scratch, emit);
          report(done);
        }
      }
      // False both when the loop stopped early and when the finished output merely equals the
      // original size.
      deflated = written < size;
      if (deflated) header.CodedSize = static_cast<std::uint32_t>(written);
    }
    if (!deflated) {
      // Takes the attempt back: the output is cut to just after the header, the source rewound and
      // the CRC restarted. Without the cut, coded bytes could remain behind the shorter stored
      // data. Anything out held beyond that point goes as well.
      out.SetPosition(out_start + static_cast<std::int64_t>(TSpisHeader::Size));
      out.SetSize(out_start + static_cast<std::int64_t>(TSpisHeader::Size));
      source.SetPosition(source_start);
      crc = 0xFFFFFFFFu;
    }
  }
  if (!deflated) {
    // After an abandoned deflate the percentages start again from the beginning. An empty source
    // skips the loop and leaves a bare 21-byte container with a CRC of 0.
    for (std::size_t done = 0; done < size;) {
      const std::size_t got = ReadFully(source, input.data(), std::min(kChunk, size - done));
      if (got == 0) throw EReadError("Stream read error");
      CRC32Update(crc, std::span(input.data(), got));
      out.WriteBuffer(input.data(), got);
      done += got;
      report(done);
    }
    header.CodedSize = header.OriginalSize;
  }
  header.Method = deflated ? TSpisMethod::Deflated : TSpisMethod::Stored;
  header.CRC = ~crc;
  // Remembered so that out ends up just behind the container, ready for what the caller writes
  // next.
  const std::int64_t end = out.Position();
  out.SetPosition(out_start);
  WriteSpisHeader(header, head);
  out.WriteBuffer(head);
  out.SetPosition(end);
  if (progress) progress(100);
  return header;
}

// ---- TSpisExpander

struct TSpisExpander::Inflater {
  Inflater() {
    if (inflateInit(&z) != Z_OK) throw ESpisContainer("Expansion could not start");
  }
  ~Inflater() { inflateEnd(&z); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  z_stream z{};
  // One fixed window, reused for each inflate call, so memory does not depend on the size the
  // header states.
  std::vector<std::uint8_t> out = std::vector<std::uint8_t>(kChunk);
};

TSpisExpander::TSpisExpander(Stream& output, std::size_t max_original)
    : output_(output), max_original_(max_original) {}

// Defined here because destroying the owned Inflater needs its complete type.
TSpisExpander::~TSpisExpander() = default;

// Returns how many bytes belonged to the container; the rest are the caller's. With a coded size
// of 5, a first call with 30 bytes takes 21 and 5 and leaves 4. The header itself may arrive split
// over several calls.
std::size_t TSpisExpander::Feed(std::span<const std::uint8_t> bytes) {
  std::size_t taken = 0;
  if (consumed_ < TSpisHeader::Size) {
    const auto part = std::min<std::size_t>(bytes.size(), TSpisHeader::Size - consumed_);
    std::memcpy(head_ + consumed_, bytes.data(), part);
    consumed_ += part;
    taken = part;
    if (consumed_ < TSpisHeader::Size) return taken;
    header_ = ReadSpisHeader(head_);
    if (header_.OriginalSize > max_original_) Refuse("original size over the limit");
    if (header_.Method == TSpisMethod::Stored && header_.CodedSize != header_.OriginalSize)
      Refuse("stored size mismatch");
    // From here on the presence of an inflater is what tells deflated data from stored.
    if (header_.Method == TSpisMethod::Deflated) inflater_ = std::make_unique<Inflater>();
  }
  // Added in 64 bits, as a coded size near 4 GiB plus 21 would wrap in 32.
  const std::uint64_t end = TSpisHeader::Size + std::uint64_t{header_.CodedSize};
  const auto coded = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() - taken, end - consumed_));
  if (coded > 0) Expand(bytes.subspan(taken, coded));
  consumed_ += coded;
  return taken + coded;
}

void TSpisExpander::Emit(const std::uint8_t* data, std::size_t size) {
  // Checked before writing, so the output never receives more than the stated size. What it does
  // receive is provisional until Finish has compared the CRC.
  if (expanded_ + size > header_.OriginalSize) Refuse("coded data damaged");
  CRC32Update(crc_, std::span(data, size));
  output_.WriteBuffer(data, size);
  expanded_ += size;
}

void TSpisExpander::Expand(std::span<const std::uint8_t> coded) {
  if (!inflater_) return Emit(coded.data(), coded.size());
  z_stream& z = inflater_->z;
  z.next_in = const_cast<Bytef*>(coded.data());
  z.avail_in = static_cast<uInt>(coded.size());
  while (z.avail_in > 0) {
    // The end may have come in this call or an earlier one; coded bytes after it are refused
    // either way.
    if (ended_) Refuse("coded data damaged");  // data after the end of the coded stream
    z.next_out = inflater_->out.data();
    z.avail_out = static_cast<uInt>(inflater_->out.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR only means that this call could not progress, which is normal when the input
    // comes in pieces.
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) Refuse("coded data damaged");
    Emit(inflater_->out.data(), inflater_->out.size() - z.avail_out);
    if (status == Z_STREAM_END) ended_ = true;
    if (status == Z_BUF_ERROR && z.avail_out != 0) break;  // no progress possible
  }
  // What the inflater holds back is still to come out.
  while (!ended_ && z.avail_in == 0) {
    // A window filled exactly by the last input byte can leave output inside zlib. Without these
    // extra calls it would be missing if no further piece arrived.
    z.next_out = inflater_->out.data();
    z.avail_out = static_cast<uInt>(inflater_->out.size());
    const int status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) Refuse("coded data damaged");
    const std::size_t made = inflater_->out.size() - z.avail_out;
    Emit(inflater_->out.data(), made);
    if (status == Z_STREAM_END) ended_ = true;
    // An empty round means the inflater needs more input, so the next Feed carries on from here.
    if (made == 0) break;
  }
}

const TSpisHeader& TSpisExpander::Finish() {
  // Must be the first check, since header_ is not read until all 21 bytes are in.
  if (consumed_ < TSpisHeader::Size) Refuse("header truncated");
  if (consumed_ < TSpisHeader::Size + std::uint64_t{header_.CodedSize}) Refuse("coded size beyond the data");
  // The right number of bytes is not enough: a deflated stream must also have reached its own end.
  if (inflater_ && !ended_) Refuse("coded data damaged");
  if (expanded_ != header_.OriginalSize) Refuse("coded data damaged");
  if (~crc_ != header_.CRC) Refuse("CRC mismatch");
  return header_;
}

}  // namespace tesser
