/*
 * Recognises authentication reports by file extension and reads their text as lines.
 * ReadAuthReport loads a limited part of the file and leaves the line ends to SplitReportLines,
 * which works on bytes and does no character set conversion.
 */
#include "viewer/AuthReport.h"

#include <filesystem>
#include <system_error>

#include "platform/AsciiText.h"
#include "platform/Stream.h"

namespace tesser {

std::optional<std::string> AuthReportCaption(std::string_view path) {
  // Without this check the unsigned size - 4 would wrap and substr would throw.
  if (path.size() < 4) return std::nullopt;
  const std::string extension = UpperAscii(path.substr(path.size() - 4));
  if (extension == ".QO0") return std::string(kAuthFailedCaption);
  if (extension == ".QO1") return std::string(kAuthSuccessfulCaption);
  return std::nullopt;
}

std::vector<std::string> SplitReportLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r' && text[at] != '\n') continue;
    lines.emplace_back(text.substr(start, at - start));
    // Steps over the LF of a CR LF pair, which would otherwise count as a second, empty line.
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    start = at + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::vector<std::string> ReadAuthReport(const std::string& path) {
  std::error_code error;
  // On POSIX systems a folder can be opened for reading, so it is refused here; a failed check
  // falls through to the open.
  if (std::filesystem::is_directory(path, error))
    throw EFOpenError("Cannot open file \"" + path + "\". It is a folder");
  FileStream file(path, FileMode::OpenRead);
  std::string text(kMaxAuthReportBytes, '\0');
  std::size_t got = 0;
  // A read may return less than asked for, so reading goes on until 0 bytes come or the buffer is
  // full. At the limit the last line may be cut short.
  while (got < text.size()) {
    const std::size_t n = file.Read(text.data() + got, text.size() - got);
    if (n == 0) break;
    got += n;
  }
  text.resize(got);
  return SplitReportLines(text);
}

}  // namespace tesser
