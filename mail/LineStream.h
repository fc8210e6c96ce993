#pragma once
// The parser's line reader: the whole input in memory, handed out line by line.
#include <cstddef>
#include <string>

#include "platform/Stream.h"

namespace tesser {

class TLineStream : public MemoryStream {
 public:
  // Handed out once the input is exhausted: four bytes 0xFF. Loops test EndReached(), not this value,
  // since a data line may hold the same bytes.
  static const std::string kEndSentinel;

  using MemoryStream::MemoryStream;

  // The next line without its CR LF or LF; a last line without a line end counts. After the last line,
  // the end sentinel, and EndReached() turns true. Lines have no length limit and may hold NUL bytes.
  std::string NextLine();

  // Starts again at the first line.
  void Reset();

  // Reads mail in SMTP transmission form as it was written. That form puts a second "." before every
  // line that begins with "." and ends with a line "."; it is taken to be one when the last line that
  // is not empty is "." with its line end, and every other line beginning with "." begins with "..".
  // Then the lines end before that "." line and lines beginning with ".." lose their first dot. Other
  // input reads as it is. True when the input is in that form.
  bool ReadTransmissionForm();

  bool EndReached() const { return endReached_; }

 private:
  std::size_t next_ = 0;                            // offset of the next line in the data
  std::size_t end_ = static_cast<std::size_t>(-1);  // offset where the lines end
  bool unstuff_ = false;
  bool endReached_ = false;
};

}  // namespace tesser
