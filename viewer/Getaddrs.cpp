#include "viewer/Getaddrs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <vector>

#include "manager/FileFind.h"
#include "manager/Match.h"
#include "platform/UniqueFd.h"
#include "platform/WinPath.h"

namespace tesser {
namespace {

constexpr bool IsAddressChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

// One window of a longer text: whether its first byte starts the text and its last ends it, and below
// which run end an address was already complete in the window before (the overlap).
struct Window {
  bool at_start = true;
  bool at_end = true;
  std::size_t seen_before = 0;
};

// The addresses of one window. An "@" counts here only when the window holds its whole run and the
// byte before it; of the windows that do, the first takes it.
void ScanWindow(const char* data, std::size_t n, const Window& window, TAddressList& result, bool exchange) {
  const char* const end = data + n;
  for (const char* at = std::find(data, end, '@'); at != end; at = std::find(at + 1, end, '@')) {
    const std::size_t p = static_cast<std::size_t>(at - data);
    std::size_t s = p;
    while (s > 0 && p - s <= kMaxAddressLength && IsAddressChar(data[s - 1])) --s;
    if (p - s > kMaxAddressLength) continue;          // too long, whatever lies before
    if (s == 0 && !window.at_start) continue;         // runs on into the window before
    std::size_t e = p + 1;
    while (e < n && e - s <= kMaxAddressLength && IsAddressChar(data[e])) ++e;
    if (e - s > kMaxAddressLength) continue;          // too long, whatever follows
    if (e == n && !window.at_end) continue;           // runs on into the next window
    if (e < window.seen_before) continue;             // the window before took it
    if (exchange && (s == 0 || data[s - 1] != ':')) continue;
    if (s == p || e == p + 1) continue;
    const std::string_view candidate(data + s, e - s);
    if (candidate.find("..") != std::string_view::npos) continue;
    result.insert(LowerAscii(candidate));
  }
}

// Fills the buffer as far as read gives; fewer bytes only at the end.
std::size_t Fill(const std::function<std::size_t(char*, std::size_t)>& read, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const std::size_t n = read(buffer + got, size - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

// Opens a regular file for reading without waiting on it; an invalid descriptor otherwise.
UniqueFd OpenRegular(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.Valid()) return fd;
  // The name may have been replaced between the two looks.
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd();
  return fd;
}

struct Pattern {
  const char* status;
  const char* pattern;
  bool exchange;
};

constexpr std::array<Pattern, 6> kBooks{{
    {"Checking Outlook", "*.WAB", false},
    {"Checking Pegasus", "*.pmr", false},
    {"Checking Netscape", "Address.HTM", false},
    {"Checking Outlook Express", "ABook.NAB", false},
    {"Checking Eudora", "nndbase.txt", false},
    {"Checking MS Exchange", "*.PAB", true},
}};

}  // namespace

void ScanBufferForAddresses(const char* buffer, std::size_t length, TAddressList& result, bool exchange) {
  if (buffer == nullptr || length == 0) return;
  ScanWindow(buffer, length, Window{}, result, exchange);
}

void ScanChunksForAddresses(const std::function<std::size_t(char*, std::size_t)>& read, std::size_t window,
                            TAddressList& result, bool exchange) {
  window = std::max(window, kScanOverlap + 1);
  std::vector<char> buffer(window);
  std::size_t held = Fill(read, buffer.data(), window);
  bool first = true;
  while (true) {
    const bool last = held < window;
    ScanWindow(buffer.data(), held, Window{first, last, first ? 0 : kScanOverlap}, result, exchange);
    if (last) return;
    std::copy(buffer.end() - kScanOverlap, buffer.end(), buffer.begin());
    const std::size_t got = Fill(read, buffer.data() + kScanOverlap, window - kScanOverlap);
    held = kScanOverlap + got;  // just the overlap when the text ended with the window before
    first = false;
  }
}

bool ScanFileForAddresses(const std::string& path, TAddressList& result, bool exchange) {
  const UniqueFd fd = OpenRegular(path);
  if (!fd.Valid()) return false;
  bool failed = false;
  ScanChunksForAddresses(
      [&](char* buffer, std::size_t size) -> std::size_t {
        while (true) {
          const ssize_t n = ::read(fd.Get(), buffer, size);
          if (n >= 0) return static_cast<std::size_t>(n);
          if (errno == EINTR) continue;
          failed = true;
          return 0;
        }
      },
      kScanWindow, result, exchange);
  return !failed;
}

void HarvestAddresses(const THarvestStatus& status, TFileFind& finder, TAddressList& result) {
  int book = 0;
  for (const Pattern& entry : kBooks) {
    status(entry.status);
    finder.SetStartDir("C:\\");
    finder.SetFilePattern(entry.pattern);
    finder.SetRecursive(true);
    finder.SetMatchEnabled(false);
    try {
      finder.Execute();
    } catch (const EFileFindChDir&) {
      continue;  // no drive C:, or its folder is gone: nothing to find
    } catch (const EFileFind&) {
      // Out of handles or memory: keep what was found before.
    } catch (const EFileAccess&) {
      // A folder that cannot be entered: keep what was found before it.
    }
    if (!finder.Drives()) continue;
    const WinPath paths(*finder.Drives());
    for (const std::string& found : finder.FilesFound()) {
      if (!entry.exchange) status("Process Book " + std::to_string(++book));
      try {
        ScanFileForAddresses(paths.ToHost(found), result, entry.exchange);
      } catch (const EWinPath&) {
        // Moved out of the drive since it was found: not read.
      }
    }
  }
  status("");
}

}  // namespace tesser
