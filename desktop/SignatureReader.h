#pragma once
// TSignatureLineReader: the lines of a signature file, read in blocks within the caps of
// SignatureFormat.h. A line ends at LF; a CR before it is dropped.
//
// Failure contract: the constructor raises ESignatureFile when the file cannot be opened, is not a
// regular file or is larger than kMaxSignatureFileSize; ReadLine raises ESignatureFile for a line longer
// than kMaxSignatureLineLength and EStreamError when reading fails.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace tesser {

// A signature file that cannot be read within the caps.
TM_DECLARE_EXCEPTION(ESignatureFile, Exception);

class TSignatureLineReader {
 public:
  explicit TSignatureLineReader(const std::string& path);
  // Reads from a stream the caller keeps (its size is checked the same way).
  explicit TSignatureLineReader(Stream& stream);

  // The next line without its end; False at the end of the file.
  bool ReadLine(std::string& line);
  bool AtEnd();

 private:
  bool Fill();

  std::unique_ptr<Stream> owned_;
  Stream& stream_;
  std::vector<char> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  std::uint64_t read_ = 0;
};

}  // namespace tesser
