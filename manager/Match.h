#pragma once
// Tests whether a text, or any line of a set of text files, contains a wildcard pattern: "*" stands for
// any run of characters (the empty one too), "?" for exactly one. Without CaseSensitive only a to z fold.
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "manager/BrkApart.h"
#include "platform/DriveTable.h"
#include "platform/Exception.h"
#include "platform/WinPath.h"

namespace tesser {

// A file or folder that cannot be opened or read; Code() is the system's error number.
class EFileAccess : public Exception {
 public:
  EFileAccess(std::string message, int code) : Exception(std::move(message)), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// Whether source matches pattern as a whole. Each text ends at its first NUL, as the zero-terminated
// buffers it was made for; an empty pattern matches at once. Work grows with the product of the two
// lengths at most, never exponentially.
bool WildMatch(std::string_view source, std::string_view pattern, bool case_sensitive);

class TMatch {
 public:
  // Only a line's first this many characters are compared.
  static constexpr std::size_t kLineLength = 255;

  TMatch();

  bool CaseSensitive() const { return case_sensitive_; }
  void SetCaseSensitive(bool value) { case_sensitive_ = value; }
  // With SourceIsFile, Source is a ";" list of Windows paths of text files (WinPath.h).
  bool SourceIsFile() const { return source_is_file_; }
  void SetSourceIsFile(bool value) { source_is_file_ = value; }
  // Written: split at ";" into the file list when SourceIsFile, else kept as the text.
  // Read: the file list joined with ";", or the text.
  std::string Source() const;
  void SetSource(std::string_view value);
  // One path per file, never split: for names that hold ";".
  void SetSourceFiles(std::vector<std::string> files) { files_ = std::move(files); }
  // Stored as "*" + value + "*", so a match means "contains"; read back without the two.
  std::string Pattern() const { return pattern_.substr(1, pattern_.size() - 2); }
  void SetPattern(std::string_view value) { pattern_ = "*" + std::string(value) + "*"; }
  // The drives the file list's paths are on; DriveTable::Load() unless set.
  void SetDrives(DriveTable drives) { paths_.emplace(std::move(drives)); }

  // Whether the text, or any line of any listed file, contains the pattern. Every listed file is read to
  // its end. Raises EFileAccess for a file that cannot be opened or read or is no regular file, EWinPath
  // for a path that names none (WinPath.h). Stops reading, without a match, once stop is requested.
  bool Matches(std::stop_token stop = {});

 private:
  bool FileMatches(const std::string& host_path, bool matched, const std::stop_token& stop) const;

  bool case_sensitive_ = false;
  bool source_is_file_ = false;
  std::string text_;
  std::vector<std::string> files_;
  std::string pattern_ = "**";
  TBrkApart splitter_;
  std::optional<WinPath> paths_;
};

}  // namespace tesser
