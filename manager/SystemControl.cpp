/*
 * Finds, stops and autostarts the proxy of one installation, and empties folders for the
 * uninstall. TaskRunning and StopProxy walk the same list of modes and ask NamedInstance about the
 * name made from the program folder and the mode. DeleteFolderFiles first resolves the folder and
 * puts it to IsProtectedFolder, then lists, examines and unlinks its entries through one open
 * descriptor. Nothing is remembered between calls.
 */
#include "manager/SystemControl.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <vector>

#include "platform/Autostart.h"
#include "platform/FolderEntries.h"
#include "platform/NamedInstance.h"
#include "platform/PathNames.h"
#include "platform/RuntimeFolder.h"
#include "platform/SpecialFolder.h"
#include "platform/UniqueFd.h"
#include "platform/XdgFolders.h"
#include "proxy/server/RootServer.h"

namespace tesser {
namespace {

// A mode missing here would be neither noticed by TaskRunning nor stopped by StopProxy.
constexpr const char* kProxyModes[] = {"ALL", "SMTP", "POP3", "IMAP"};
// /proc/self/mountinfo of a busy machine is a few hundred lines.
constexpr std::size_t kMountInfoCap = 1024 * 1024;

TAutostartKind KindOf(bool once) { return once ? TAutostartKind::RunOnce : TAutostartKind::Run; }

// The path with links and "." / ".." resolved; the path itself when it does not exist.
std::string RealPath(const std::string& path) {
  // With a null buffer realpath returns memory from malloc, so it has to be released with free.
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  return real ? std::string(real.get()) : WithoutTrailingSlash(path);
}

bool IsOctal(const std::string& text, std::size_t at) {
  // The caller makes sure that three characters follow from at; there is no bounds check here.
  for (std::size_t i = at; i < at + 3; ++i)
    if (text[i] < '0' || text[i] > '7') return false;
  return true;
}

// A mount point written in mountinfo's fifth field, with its octal escapes ("\040" for a blank) undone.
std::string MountPoint(const std::string& line) {
  std::size_t start = 0;
  // Four blanks are skipped to reach the fifth field: "25 1 8:2 / /media/My\040Disk rw" gives
  // "/media/My Disk". A line with fewer fields gives an empty text.
  for (int field = 0; field < 4; ++field) {
    start = line.find(' ', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  // If no blank follows, find returns npos and substr simply takes the rest of the line.
  const std::string escaped = line.substr(start, line.find(' ', start) - start);
  std::string point;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\\' && i + 3 < escaped.size() && IsOctal(escaped, i + 1)) {
      point += static_cast<char>(std::stoi(escaped.substr(i + 1, 3), nullptr, 8));
      // Three digits here and the loop's own step pass over the four characters of the escape.
      i += 3;
    } else {
      point += escaped[i];
    }
  }
  return point;
}

bool IsMountRoot(const std::string& real) {
  struct stat self {}, parent {};
  if (::stat(real.c_str(), &self) != 0 || ::stat((real + "/..").c_str(), &parent) != 0) return false;
  // A mount on another file system differs in device from its parent; at the root of the tree ".."
  // is the folder itself, so device and inode are both equal.
  if (self.st_dev != parent.st_dev || self.st_ino == parent.st_ino) return true;
  // A bind mount within one file system has its parent's device and an inode of its own, so only
  // the mount table reveals it.
  std::ifstream info("/proc/self/mountinfo");
  std::string line;
  std::size_t read = 0;
  while (read < kMountInfoCap && std::getline(info, line)) {
    read += line.size() + 1;
    if (MountPoint(line) == real) return true;
  }
  return false;
}

bool IsProtectedFolder(const std::string& real) {
  if (real == "/" || IsMountRoot(real)) return true;
  const std::string home = RealPath(HomeFolder());
  // The added slash keeps the match to whole names: for the home "/home/u10", "/home" is refused
  // but "/home/u1" is not.
  if (home == real || home.starts_with(real + "/")) return true;
  std::vector<std::string> guarded = XdgFolders();
  guarded.push_back(SpecialFolderPath(foPrograms));
  // Only the guarded folders themselves are refused. A folder inside one, such as a program group
  // under Programs, can still be emptied.
  for (const std::string& folder : guarded)
    if (RealPath(folder) == real) return true;
  return false;
}

}  // namespace

void SetRunValue(std::string_view name, const std::string& program, bool once) {
  WriteAutostart(KindOf(once), name, program);
}

bool DeleteRunValue(std::string_view name, bool once) { return DeleteAutostart(KindOf(once), name); }

bool HasRunValue(std::string_view name, bool once) { return !ReadAutostart(KindOf(once), name).empty(); }

bool TaskRunning(const std::string& program_folder) {
  try {
    for (const char* mode : kProxyModes)
      if (NamedInstance::IsRunning(ProxyInstanceName(program_folder, mode))) return true;
  } catch (const ERuntimeFolderError&) {
    // Without a private runtime folder no proxy of ours can hold a name either.
  }
  return false;
}

bool StopProxy(const std::string& program_folder, std::chrono::milliseconds timeout) {
  bool stopped = true;
  for (const char* mode : kProxyModes) {
    try {
      const std::string name = ProxyInstanceName(program_folder, mode);
      // StopAndWait stands before "&& stopped", so the remaining modes are still stopped after one
      // has failed. The timeout counts for each mode: four running proxies at 30 seconds may take
      // two minutes.
      if (NamedInstance::IsRunning(name)) stopped = NamedInstance::StopAndWait(name, timeout) && stopped;
    } catch (const Exception&) {
      stopped = false;
    }
  }
  return stopped;
}

bool DeleteFolderFiles(const std::string& folder) {
  // The trailing slash must go, because lstat on "link/" would follow the link instead of
  // reporting it.
  const std::string path = WithoutTrailingSlash(FromStoredPath(folder));
  if (!path.starts_with('/')) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Tested on the resolved path, so a protected folder reached through a linked parent is refused
  // too.
  if (IsProtectedFolder(RealPath(path))) return false;

  // O_NOFOLLOW makes the open fail if the folder has become a link since lstat, and the descriptor
  // keeps the deletions in the folder opened here even if its path changes.
  UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.Valid()) return false;
  for (const std::string& name : FolderEntryNames(dir.Get())) {
    struct stat entry {};
    if (::fstatat(dir.Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // Unlinking a link removes the link and not its target. Sub-folders and special files stay,
    // and then so does the folder.
    if (S_ISREG(entry.st_mode) || S_ISLNK(entry.st_mode)) ::unlinkat(dir.Get(), name.c_str(), 0);
  }
  ::rmdir(path.c_str());  // fails, as it should, while sub-folders remain
  // True means the folder was worked through, not that it is gone.
  return true;
}

}  // namespace tesser
