#pragma once
// TTempFileStream: a fresh file for one operation, in a private folder of the temporary folder that only
// its owner can enter, so that no other program can plant a link there or share the file. The file is
// "Message.QOR", or a name of the caller's prefix and a unique part. The file and its folder are removed
// when the stream is freed.
#include <string>
#include <string_view>

#include "platform/Stream.h"

namespace tesser {

class TTempFileStream : public FileStream {
 public:
  static constexpr char kFileName[] = "Message.QOR";

  // The file "Message.QOR". EFOpenError when the folder or the file cannot be made.
  TTempFileStream();
  // The file prefix + a unique part (mkstemp's), for a caller whose files are known by their prefix.
  // EFOpenError as above, and for a prefix holding "/".
  explicit TTempFileStream(std::string_view prefix);
  ~TTempFileStream() override;
};

// Erases the file; every error is ignored.
void EraseFileQuietly(const std::string& path);

}  // namespace tesser
