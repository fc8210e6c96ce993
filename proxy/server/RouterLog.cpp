#include "proxy/server/RouterLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/CommandRunner.h"
#include "platform/DateTime.h"
#include "platform/FileSync.h"
#include "platform/PathNames.h"
#include "platform/ProgramFolder.h"
#include "platform/UniqueFd.h"

namespace tesser {
namespace {

constexpr char kCrLf[] = "\r\n";

// Logs hold the user's mail traffic: only the user reads them.
int OpenForAppend(const std::string& path) {
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// One write() puts the whole text at the end at once, so lines of other writers never cut into it; the
// loop only finishes the rare short write.
bool WriteWhole(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

std::string ErrorEntry(std::string_view error, std::string_view remedy) {
  std::string entry;
  entry += kCrLf;
  entry += std::string(17, '-') + FormatDateTime("hh:nn:ss dd mm yyyy", Now()) + std::string(15, '-') + kCrLf;
  entry += "ERROR";
  entry += kCrLf;
  entry += error;
  entry += kCrLf;
  entry += "REMEDY";
  entry += kCrLf;
  entry += remedy;
  entry += kCrLf;
  entry += std::string(51, '-') + kCrLf;
  entry += kCrLf;
  return entry;
}

// Appends the entry under an exclusive lock; a file found empty gets the header first. The start-up
// of the proxy deletes the log: an inode unlinked while we waited for its lock is left for the new file.
bool AppendErrorEntry(const std::string& path, const std::string& entry) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    UniqueFd file(OpenForAppend(path));
    if (file.Get() < 0) return false;
    int rc;
    do rc = ::flock(file.Get(), LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) return false;
    struct stat locked {};
    struct stat named {};
    if (::fstat(file.Get(), &locked) != 0) return false;
    if (::stat(path.c_str(), &named) != 0 || named.st_dev != locked.st_dev || named.st_ino != locked.st_ino)
      continue;
    std::string text;
    if (locked.st_size == 0)
      text = std::string("TesserMail Error Log") + kCrLf + std::string(20, '-') + kCrLf;
    text += entry;
    return WriteWhole(file.Get(), text);
  }
  return false;
}

std::mutex g_error_log_mutex;

}  // namespace

RouterLog::RouterLog(std::uint32_t router_id, std::string_view protocol, int level) : level_(level) {
  char id[9];
  std::snprintf(id, sizeof id, "%08X", router_id);
  id_ = id;
  const std::string logs = ResolveExisting(ProgramFolder(), "LOGS");
  path_ = JoinPath(logs, std::string(protocol) + FormatDateTime("yyyymmdd", Now()) + ".LOG");
}

bool RouterLog::WriteRouterLog(int level, std::string_view text) const {
  if (level > level_.load()) return false;
  std::string line = id_ + ":" + FormatDateTime("hhmmss", Now()) + ":";
  line += text;
  line += kCrLf;
  return AppendPrivateText(path_, line);
}

std::string ErrorLogPath() { return ResolveExisting(ProgramFolder(), "TesError.Log"); }

bool WriteErrorLog(std::string_view error, std::string_view remedy, bool open_afterwards) {
  return WriteErrorLog(ErrorLogPath(), error, remedy, open_afterwards);
}

bool WriteErrorLog(const std::string& path, std::string_view error, std::string_view remedy,
                   bool open_afterwards) {
  const std::string entry = ErrorEntry(error, remedy);
  bool written;
  {
    // flock keeps other processes out; the mutex queues our own threads before they open the file.
    const std::lock_guard<std::mutex> hold(g_error_log_mutex);
    written = AppendErrorEntry(path, entry);
  }
  if (written && open_afterwards && HasDisplay()) DefaultCommandRunner().Open(path);
  return written;
}

}  // namespace tesser
