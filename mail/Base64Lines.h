#pragma once
// Base64 lines of attachments and envelopes: at most 60 characters each, made from up to 45 bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Stream.h"

namespace tesser {

inline constexpr std::size_t kBase64LineBytes = 45;

// The next line from the stream's position; false when no data remains after it.
bool ReadBase64StreamLine(Stream& stream, std::string& line);

// An attachment file opened for reading bytes.
class TBase64File {
 public:
  TBase64File() = default;
  ~TBase64File();
  TBase64File(const TBase64File&) = delete;
  TBase64File& operator=(const TBase64File&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

 private:
  friend void OpenBase64File(TBase64File& file, const std::string& path);
  friend void CloseBase64File(TBase64File& file);
  friend bool ReadBase64FileLine(TBase64File& file, std::string& line);
  // Reads ahead until at least count bytes are buffered or the file ends.
  void Fill(std::size_t count);

  int fd_ = -1;
  std::string path_;
  std::vector<std::uint8_t> buffer_;
  std::size_t next_ = 0;
  bool ended_ = false;
};

// EInOutError naming the file when it cannot be opened or is not a regular file.
void OpenBase64File(TBase64File& file, const std::string& path);
void CloseBase64File(TBase64File& file);
// The next line; false when no data remains after it. EInOutError when the file cannot be read.
bool ReadBase64FileLine(TBase64File& file, std::string& line);

}  // namespace tesser
