#pragma once
// TArchiveReader: what the desktop file set asks of every archive kind it reads: the entries for the
// viewer, and the chosen entries written into an extraction sink, which checks every name.
//
// Failure contract: List raises EArchiveError when the archive cannot be read or holds more than
// kMaxExtractEntries entries. Extract raises nothing: a failed entry, or an archive that stops being
// readable, is recorded in the sink, and the entries already written stay.
#include <string>
#include <vector>

#include "desktop/ExtractSink.h"

namespace tesser {

class TArchiveReader {
 public:
  virtual ~TArchiveReader() = default;
  virtual std::vector<TArchiveEntry> List() = 0;
  // only null: every entry; else the entries whose stored name is exactly *only (no pattern: names
  // may hold "*").
  virtual void Extract(const std::string* only, TExtractSink& sink) = 0;
};

}  // namespace tesser
