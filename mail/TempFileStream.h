#pragma once
// TTempFileStream: a fresh "Message.QOR" for one operation, in a private folder of the temporary folder
// that only its owner can enter, so that no other program can plant a link there or share the file.
// The file and its folder are removed when the stream is freed.
#include <string>

#include "platform/Stream.h"

namespace tesser {

class TTempFileStream : public FileStream {
 public:
  static constexpr char kFileName[] = "Message.QOR";

  // EFOpenError when the folder or the file cannot be made.
  TTempFileStream();
  ~TTempFileStream() override;
};

// Erases the file; every error is ignored.
void EraseFileQuietly(const std::string& path);

}  // namespace tesser
