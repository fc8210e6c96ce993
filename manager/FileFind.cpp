#include "manager/FileFind.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#include "platform/AsciiText.h"
#include "platform/WinPath.h"

namespace tesser {
namespace {

constexpr char kOutOfResources[] = "Trop de fichiers.";

bool IsOutOfResources(int code) { return code == EMFILE || code == ENFILE || code == ENOMEM; }

[[noreturn]] void FolderError(const std::string& path, int code) {
  if (IsOutOfResources(code)) throw EFileFindOutOfResources(kOutOfResources);
  throw EFileAccess("Cannot open folder " + path + ": " + std::strerror(code), code);
}

// Windows' own name matching: "*.*" takes names without a dot too.
bool NameMatches(const std::string& name, const std::string& pattern) {
  return pattern == "*.*" || WildMatch(name, pattern, false);
}

std::vector<std::string> Split(TBrkApart& splitter, std::string_view list) {
  splitter.SetBaseString(std::string(list));
  splitter.BreakApart();
  return splitter.StringList();
}

std::string Join(const std::vector<std::string>& list) {
  TBrkApart joiner;
  joiner.SetBreakString(";");
  joiner.SetStringList(list);
  joiner.JoinParts();
  return joiner.BaseString();
}

}  // namespace

// One folder of the walk: its handle, its Windows path ending in "\", the sub-folders still to enter.
struct TFileFind::Folder {
  Folder(int descriptor, std::string path) : fd(descriptor), win(std::move(path)) {}
  ~Folder() {
    if (fd >= 0) ::close(fd);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  int fd;
  std::string win;
  std::vector<std::string> folders;
  std::size_t next = 0;
};

TFileFind::TFileFind() {
  splitter_.SetBreakString(";");
  matcher_.SetSourceIsFile(true);
}

std::string TFileFind::FilePattern() const { return Join(patterns_); }

void TFileFind::SetFilePattern(std::string_view patterns) { patterns_ = Split(splitter_, patterns); }

std::string TFileFind::StartDir() const { return Join(start_dirs_); }

void TFileFind::SetStartDir(std::string_view folders) {
  start_dirs_ = Split(splitter_, folders);
  for (std::string& folder : start_dirs_) folder = NormalizeDir(folder);
}

void TFileFind::SetDrives(DriveTable drives) {
  matcher_.SetDrives(drives);
  drives_.emplace(std::move(drives));
  drives_given_ = true;
}

std::string TFileFind::NormalizeDir(std::string_view path) {
  if (path == "\\") return std::string(path);
  const bool drive_root = path.size() == 3 && path[1] == ':' && path[2] == '\\';
  if (!drive_root && path.ends_with('\\')) path.remove_suffix(1);
  return std::string(path);
}

void TFileFind::Execute(std::stop_token stop) {
  files_found_.clear();
  stop_ = std::move(stop);
  matcher_.SetCaseSensitive(match_case_sensitive_);
  matcher_.SetPattern(match_string_);
  // Read afresh for every search unless the caller gave the drives.
  if (!drives_given_) {
    drives_.emplace(DriveTable::Load());
    matcher_.SetDrives(*drives_);
  }
  const WinPath paths(*drives_);
  try {
    for (const std::string& start : start_dirs_) {
      if (stop_.stop_requested()) return;
      // The folder as the walk reports it: its letter and each name as spelt on disk.
      std::string host;
      const DriveInfo* drive = nullptr;
      try {
        host = paths.ToHost(start);
        drive = start.size() >= 2 && start[1] == ':' ? drives_->Find(start[0]) : drives_->FirstFixed();
      } catch (const EWinPath& e) {
        throw EFileFindChDir(e.Message());
      }
      std::string win = std::string(1, drive->letter) + ":\\";
      for (const auto& part : std::filesystem::path(host).lexically_relative(drive->path)) {
        if (part.empty() || part == ".") continue;
        win += part.string() + "\\";
      }
      for (const std::string& pattern : patterns_) {
        // The start folder itself was checked to stay on its drive; below it nothing is followed.
        const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
          const int code = errno;
          if (IsOutOfResources(code)) throw EFileFindOutOfResources(kOutOfResources);
          throw EFileFindChDir(std::strerror(code));
        }
        SearchDir(fd, win, pattern);
        if (stop_.stop_requested()) return;
      }
    }
  } catch (const std::bad_alloc&) {
    throw EFileFindOutOfResources(kOutOfResources);
  }
}

void TFileFind::SearchDir(int start_fd, const std::string& start_win, const std::string& pattern) {
  // Depth-first without recursion: a deep tree costs one handle per level, not stack.
  std::vector<std::unique_ptr<Folder>> walk;
  walk.push_back(std::make_unique<Folder>(start_fd, start_win));
  ListFolder(*walk.back(), pattern);
  while (!walk.empty() && !stop_.stop_requested()) {
    Folder& top = *walk.back();
    if (top.next == top.folders.size()) {
      walk.pop_back();
      continue;
    }
    const std::string& name = top.folders[top.next++];
    const int fd = ::openat(top.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // Made a link or removed since it was listed: not a folder of the tree any more.
      if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) continue;
      FolderError(top.win + name, errno);
    }
    walk.push_back(std::make_unique<Folder>(fd, top.win + name + "\\"));
    ListFolder(*walk.back(), pattern);
  }
}

void TFileFind::ListFolder(Folder& folder, const std::string& pattern) {
  const int listing_fd = ::dup(folder.fd);
  if (listing_fd < 0) FolderError(folder.win, errno);
  DIR* listing = ::fdopendir(listing_fd);
  if (!listing) {
    const int code = errno;
    ::close(listing_fd);
    FolderError(folder.win, code);
  }
  struct Entry {
    std::string name;
    unsigned char type;
  };
  std::vector<Entry> entries;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    // Hidden: "." and ".." as well. A "\" cannot stand in a Windows name: such a path would name another
    // file.
    if (entry->d_name[0] != '.' && !std::strchr(entry->d_name, '\\'))
      entries.push_back({entry->d_name, entry->d_type});
    errno = 0;
  }
  const int code = errno;
  ::closedir(listing);
  if (code != 0) FolderError(folder.win, code);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

  for (Entry& entry : entries) {
    if (stop_.stop_requested()) return;
    if (entry.type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(folder.fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      entry.type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
    }
    if (entry.type == DT_REG && NameMatches(entry.name, pattern)) Examine(folder.win + entry.name);
    if (entry.type == DT_DIR && recursive_) folder.folders.push_back(entry.name);
  }
}

void TFileFind::Examine(const std::string& path) {
  if (match_enabled_ && !match_string_.empty()) {
    // A name may hold ";": the matcher gets it as one file, never split.
    matcher_.SetSourceFiles({path});
    bool matched = false;
    try {
      matched = matcher_.Matches(stop_);
    } catch (const EFileAccess& e) {
      if (IsOutOfResources(e.Code())) throw EFileFindOutOfResources(kOutOfResources);
      throw;
    }
    if (!matched) return;
  }
  files_found_.push_back(path);
}

}  // namespace tesser
