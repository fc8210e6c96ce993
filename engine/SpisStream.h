#pragma once
// The "SPIS" container (SpisContainer.h) between streams, a piece at a time, so that neither side holds
// a whole message: compressing from a source stream into an output that can seek back to its header, and
// expanding a container that arrives in pieces into an output stream.
#include <cstdint>
#include <memory>
#include <span>

#include "engine/SpisContainer.h"
#include "platform/Stream.h"

namespace tesser {

// The size of the trial: when its deflated form is not smaller, the whole is stored.
inline constexpr std::size_t SpisTrialSize = 64 * 1024;

// Writes a container of the source, from its position to its end, at out's position and leaves out at the
// container's end; returns its header. Deflated only when the method asks for it, the deflated first
// SpisTrialSize bytes come out smaller and so does the whole; otherwise stored. The header is written
// last, so out must be able to seek back. ESpisContainer for 4 GiB or more; stream errors propagate.
TSpisHeader SpisCompressStream(Stream& source, Stream& out, TSpisMethod method,
                               const TSpisProgress& progress = {});

// Expands a container fed in pieces, its header first, into output. Refuses (ESpisContainer) what
// SpisExpand refuses, as soon as it shows: an unknown version or method, an original size above
// max_original, output beyond the original size, coded data that ends too soon or runs on, and at the
// end a wrong CRC. Output written before a refusal stays; callers cut it off.
class TSpisExpander {
 public:
  TSpisExpander(Stream& output, std::size_t max_original);
  ~TSpisExpander();
  TSpisExpander(const TSpisExpander&) = delete;
  TSpisExpander& operator=(const TSpisExpander&) = delete;

  // Takes the next bytes; returns how many of them belong to the container (those after it are left).
  std::size_t Feed(std::span<const std::uint8_t> bytes);
  // ESpisContainer unless the whole container came and expanded to its original size with its CRC.
  const TSpisHeader& Finish();

  // Bytes of the container taken so far: 21 + coded size once it is whole.
  std::uint64_t Consumed() const { return consumed_; }
  const TSpisHeader& Header() const { return header_; }

 private:
  struct Inflater;
  void Expand(std::span<const std::uint8_t> coded);
  void Emit(const std::uint8_t* data, std::size_t size);

  Stream& output_;
  std::size_t max_original_;
  std::uint8_t head_[TSpisHeader::Size]{};
  TSpisHeader header_;
  std::uint64_t consumed_ = 0;
  std::uint64_t expanded_ = 0;
  std::uint32_t crc_ = 0xFFFFFFFFu;
  bool ended_ = false;
  std::unique_ptr<Inflater> inflater_;
};

}  // namespace tesser
