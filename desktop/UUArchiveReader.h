#pragma once
// uuencoded files as archives: each "begin" line starts an entry named by it, which its "end" line (or
// the end of the file, or the next "begin") closes. Data lines are read leniently, as old encoders
// write them: a blank is the value 0, and a line shorter than its count character says is filled
// with zero bits. The entry names are checked by the sink like any other archive's.
//
// Failure contract: as TArchiveReader. A data line with a character outside the alphabet fails its
// entry ("Invalid Character"); in the listing such lines count no bytes.
#include <memory>
#include <string>
#include <vector>

#include "desktop/ArchiveReader.h"
#include "platform/Stream.h"

namespace tesser {

// Longer lines are cut; the rest of such a line is read and dropped.
inline constexpr std::size_t kMaxUUInputLine = 4096;

class TUUArchiveReader : public TArchiveReader {
 public:
  // Reads the file at path; each call reads it afresh.
  explicit TUUArchiveReader(std::string path) : path_(std::move(path)) {}
  // Reads the stream, which must outlive the reader (rewound for each call).
  explicit TUUArchiveReader(Stream& in) : in_(&in) {}

  std::vector<TArchiveEntry> List() override;
  void Extract(const std::string* only, TExtractSink& sink) override;

 private:
  std::string path_;
  Stream* in_ = nullptr;
};

// The data line as the lenient rules read it: blanks as "`", filled with "`" to the length its count
// needs, cut to that length. An empty line stays empty.
std::string PrepareUULine(std::string_view line);

}  // namespace tesser
