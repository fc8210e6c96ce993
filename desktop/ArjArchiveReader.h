#pragma once
// ARJ archives, read by our own code: the main header, then each file's local header (each checked by
// its CRC-32, extended headers skipped) and its data, stored or packed by methods 1 to 4, whose CRC-32 is
// checked. Binary, text and folder entries are read; other entry types, garbled (password) entries and
// multi-volume archives are refused. The stored time becomes the file's modification time.
//
// Failure contract: as TArchiveReader. A broken header ends the listing (List raises when it is the
// main header, else returns the entries before it; Extract records the error in the sink).
#include <memory>
#include <string>
#include <vector>

#include "desktop/ArchiveReader.h"
#include "platform/Stream.h"

namespace tesser {

class TArjArchiveReader : public TArchiveReader {
 public:
  explicit TArjArchiveReader(std::string path) : path_(std::move(path)) {}
  // Reads the stream, which must outlive the reader (rewound for each call).
  explicit TArjArchiveReader(Stream& in) : in_(&in) {}

  std::vector<TArchiveEntry> List() override;
  void Extract(const std::string* only, TExtractSink& sink) override;

  // The header's error that ended the last List early; empty when it read to the end.
  const std::string& ListError() const { return list_error_; }

 private:
  std::string path_;
  Stream* in_ = nullptr;
  std::string list_error_;
};

}  // namespace tesser
