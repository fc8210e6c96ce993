#pragma once
// ARC archives, read by our own code: entries of marker 0x1A, method, 13-byte name, sizes, DOS date and
// time and CRC-16, up to the entry of method 0. Stored, packed, squeezed, crunched (method 8) and
// squashed entries are read and their CRC-16 checked; the earliest crunch variants (5 to 7) and the
// methods of later ARC-compatible programs are refused. ARC marks no encrypted entry: one shows up as
// a CRC error (or data that does not decode), so every such error says the entry may be encrypted.
//
// Failure contract: as TArchiveReader. A broken header ends the listing (List raises when it is the
// first, else returns the entries before it; Extract records the error in the sink).
#include <memory>
#include <string>
#include <vector>

#include "desktop/ArchiveReader.h"
#include "platform/Stream.h"

namespace tesser {

class TArcArchiveReader : public TArchiveReader {
 public:
  explicit TArcArchiveReader(std::string path) : path_(std::move(path)) {}
  // Reads the stream, which must outlive the reader (rewound for each call).
  explicit TArcArchiveReader(Stream& in) : in_(&in) {}

  std::vector<TArchiveEntry> List() override;
  void Extract(const std::string* only, TExtractSink& sink) override;

  // The header's error that ended the last List early; empty when it read to the end.
  const std::string& ListError() const { return list_error_; }

 private:
  std::string path_;
  Stream* in_ = nullptr;
  std::string list_error_;
};

// ARC's CRC-16 (polynomial 0xA001, reflected, starting at 0) of more bytes.
std::uint16_t ArcCrc16(std::uint16_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace tesser
