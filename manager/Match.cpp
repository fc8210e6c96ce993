/*
 * Tests a text, or the lines of listed files, against a wildcard pattern. TMatch passes its text
 * straight to WildMatch, or converts each Windows path to a host path and has FileMatches cut the
 * file into lines for the same test. SourceIsFile decides how SetSource stores its value, so it
 * has to be set before the source. A match found in one file is carried into the next, which is
 * then read without further comparing.
 */
#include "manager/Match.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/AsciiText.h"
#include "platform/UniqueFd.h"

namespace tesser {
namespace {

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

[[noreturn]] void FileError(const std::string& what, const std::string& path, int code) {
  throw EFileAccess("Cannot " + what + " " + path + ": " + std::strerror(code), code);
}

}  // namespace

// Only the latest "*" needs remembering, as an earlier one could gain nothing by taking more. For
// "abcbd" and "*bd", "b" matches at 1 but "d" fails at 2; the star's mark moves on to 2 and then
// 3, where "bd" fits and both texts are used up.
bool WildMatch(std::string_view source, std::string_view pattern, bool case_sensitive) {
  source = UpToNul(source);
  pattern = UpToNul(pattern);
  if (pattern.empty()) return true;
  auto same = [case_sensitive](char p, char s) {
    return case_sensitive ? p == s : UpperAscii(p) == UpperAscii(s);
  };
  // The last "*" seen and the source position it was tried from: on a mismatch it takes one more character.
  std::size_t s = 0;
  std::size_t p = 0;
  std::size_t star = std::string_view::npos;
  std::size_t mark = 0;
  while (s < source.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = s;
    } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], source[s]))) {
      ++p;
      ++s;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      s = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left at the end match the empty run; any other leftover means the source was too short.
  return p == pattern.size();
}

TMatch::TMatch() { splitter_.SetBreakString(";"); }

std::string TMatch::Source() const {
  if (!source_is_file_) return text_;
  TBrkApart joiner;
  joiner.SetBreakString(";");
  // A separate joiner keeps this method const and leaves the splitter's state alone.
  joiner.SetStringList(files_);
  joiner.JoinParts();
  return joiner.BaseString();
}

void TMatch::SetSource(std::string_view value) {
  if (!source_is_file_) {
    text_ = value;
    return;
  }
  splitter_.SetBaseString(std::string(value));
  splitter_.BreakApart();
  files_ = splitter_.StringList();
}

bool TMatch::Matches(std::stop_token stop) {
  if (!source_is_file_) return WildMatch(text_, pattern_, case_sensitive_);
  if (files_.empty()) return false;
  // Read afresh for every test unless the caller gave the drives.
  const WinPath paths = paths_ ? *paths_ : WinPath();
  bool matched = false;
  for (const std::string& file : files_) {
    if (stop.stop_requested()) return false;
    // FileMatches comes first in the expression so that later files are still opened and read, and
    // their errors raised, after a match.
    matched = FileMatches(paths.ToHost(file), matched, stop) || matched;
  }
  // A stop in the middle of the last file must also cancel a match found earlier.
  return matched && !stop.stop_requested();
}

bool TMatch::FileMatches(const std::string& host_path, bool matched, const std::stop_token& stop) const {
  // Non-blocking open: a FIFO in place of a file must not hang the test.
  UniqueFd fd(::open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) FileError("open", host_path, errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) FileError("read", host_path, errno);
  // Checked on the open descriptor, so it is about the very file that will be read. No system call
  // failed here, hence the fixed EINVAL.
  if (!S_ISREG(st.st_mode)) FileError("read", host_path, EINVAL);

  char block[65536];
  std::string line;  // at most kLineLength characters; the rest of a longer line is skipped
  bool in_line = false;
  // Kept across reads, so a CR LF pair split between two blocks still ends one line. A lone CR or
  // a lone LF ends a line as well.
  bool after_cr = false;
  auto end_line = [&] {
    if (!matched) matched = WildMatch(line, pattern_, case_sensitive_);
    line.clear();
    in_line = false;
  };
  while (true) {
    if (stop.stop_requested()) return false;
    const ssize_t n = ::read(fd.Get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FileError("read", host_path, errno);
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = block[i];
      if (c == '\n') {
        if (!after_cr) end_line();
        after_cr = false;
      } else if (c == '\r') {
        end_line();
        after_cr = true;
      } else {
        after_cr = false;
        in_line = true;
        // Characters past the limit are dropped but still read, so the next line starts in the
        // right place.
        if (line.size() < kLineLength) line += c;
      }
    }
  }
  // A last line without a line end is tested too; a file that ends with one gets no extra empty
  // line.
  if (in_line) end_line();
  return matched;
}

}  // namespace tesser
