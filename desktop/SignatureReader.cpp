/*
 * Reads a signature file line by line through a growing buffer. The bytes from start_ to end_ are
 * read but not yet handed out; ReadLine takes lines from them and calls Fill when no line end is
 * in sight. Size is limited both when the reader is built and while it reads, and line length is
 * limited before a long line can pile up in memory.
 */
#include "desktop/SignatureReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "desktop/SignatureFormat.h"

namespace tesser {
namespace {

constexpr std::size_t kReadBlock = 16 * 1024;

std::unique_ptr<Stream> OpenSignatureFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw ESignatureFile("The signature file " + path + " cannot be found");
  // Checked before opening, since opening a named pipe for reading can block until a writer
  // appears.
  if (!S_ISREG(st.st_mode)) throw ESignatureFile(path + " is not a file");
  try {
    return std::make_unique<FileStream>(path, FileMode::OpenRead);
  } catch (const EStreamError& e) {
    throw ESignatureFile(e.what());
  }
}

}  // namespace

// owned_ is declared before stream_ in the class, so it is already set when stream_ binds to it.
TSignatureLineReader::TSignatureLineReader(const std::string& path)
    : owned_(OpenSignatureFile(path)), stream_(*owned_) {
  if (stream_.Size() > kMaxSignatureFileSize)
    throw ESignatureFile("The signature file " + path + " is too large");
}

TSignatureLineReader::TSignatureLineReader(Stream& stream) : stream_(stream) {
  // Counts only what lies ahead of the stream's position, as reading starts there.
  if (stream_.Size() - stream_.Position() > kMaxSignatureFileSize)
    throw ESignatureFile("The signature file is too large");
}

bool TSignatureLineReader::Fill() {
  if (eof_) return false;
  // Moves the unread bytes to the front to make room. This, like the resize below, invalidates
  // pointers into the buffer, so ReadLine takes its pointer afresh on each round.
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  buffer_.resize(std::max(buffer_.size(), end_ + kReadBlock));
  const std::size_t got = stream_.Read(buffer_.data() + end_, kReadBlock);
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ += got;
  // A file that grows while it is read is held to the same cap.
  read_ += got;
  if (read_ > static_cast<std::uint64_t>(kMaxSignatureFileSize))
    throw ESignatureFile("The signature file is too large");
  return true;
}

bool TSignatureLineReader::AtEnd() { return start_ == end_ && !Fill(); }

bool TSignatureLineReader::ReadLine(std::string& line) {
  // Counted from start_, so it still holds after Fill has moved the bytes, and no byte is searched
  // twice.
  std::size_t scanned = 0;
  for (;;) {
    const char* from = buffer_.data() + start_;
    const void* lf =
        end_ > start_ + scanned ? std::memchr(from + scanned, '\n', end_ - start_ - scanned) : nullptr;
    if (lf) {
      std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - from);
      // Taken before the CR is dropped so that both end characters are skipped: "ab\r\n" has
      // length 3, consumes 4 and yields "ab".
      const std::size_t consumed = length + 1;
      if (length > 0 && from[length - 1] == '\r') --length;
      if (length > kMaxSignatureLineLength) throw ESignatureFile("A line of the signature file is too long");
      line.assign(from, length);
      start_ += consumed;
      return true;
    }
    scanned = end_ - start_;
    // The extra one leaves room for a CR whose LF has not been read yet: 4097 bytes may still be a
    // full line of 4096, but 4098 cannot.
    if (scanned > kMaxSignatureLineLength + 1)
      throw ESignatureFile("A line of the signature file is too long");
    if (!Fill()) break;
  }
  // What remains is a last line without LF. It is returned like the others, and the next call
  // returns false.
  if (start_ == end_) return false;
  std::size_t length = end_ - start_;
  const char* from = buffer_.data() + start_;
  if (from[length - 1] == '\r') --length;
  if (length > kMaxSignatureLineLength) throw ESignatureFile("A line of the signature file is too long");
  line.assign(from, length);
  start_ = end_;
  return true;
}

}  // namespace tesser
