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

  bool EndReached() const { return endReached_; }

 private:
  std::size_t next_ = 0;  // offset of the next line in the data
  bool endReached_ = false;
};

}  // namespace tesser
