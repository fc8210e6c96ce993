/*
 * Removes the folders a shred has emptied and sweeps a working folder. The folder removal walks
 * down through open descriptors, each sub-folder opened relative to its parent, while the sweep
 * first collects paths, then shreds the files in one call and lastly removes the sub-folders. The
 * holds decide what a partial sweep spares and are consulted while the paths are collected.
 */
#include "desktop/Shredding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "desktop/Wiper.h"
#include "platform/FolderEntries.h"
#include "platform/PathNames.h"

namespace tesser {
namespace {

// A sub-folder opened relative to its parent, never through a link.
int OpenSubFolder(int parent_fd, const std::string& name) {
  return ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Recurses before removing, so a folder holding nothing but empty folders is itself empty when its
// turn comes. One descriptor stays open for each level of depth.
void RemoveEmptySubFolders(int folder_fd) {
  for (const std::string& name : FolderEntryNames(folder_fd)) {
    const int sub = OpenSubFolder(folder_fd, name);
    if (sub < 0) continue;  // a file, a link or a special file: not ours to remove
    RemoveEmptySubFolders(sub);
    ::close(sub);
    ::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR);  // fails, as it should, while it holds anything
  }
}

struct Sweep {
  std::vector<std::string> files;
  // A folder is added before its own sub-folders, so reading the list backwards meets children
  // before parents.
  std::vector<std::string> folders;  // deepest last
};

// The top flag is true for the first level alone, so a ".zip" name in a sub-folder gets no
// exemption and goes unless its path is held.
void Collect(const std::string& folder, bool top, bool all, const TWorkFolderHolds& holds,
             TWorkFolderHolds::Clock::time_point now, Sweep& sweep) {
  for (const std::string& name : FolderEntryNames(folder)) {
    const std::string path = JoinPath(folder, name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      sweep.folders.push_back(path);
      Collect(path, false, all, holds, now, sweep);
    } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
      if (!all && ((top && name.ends_with(".zip")) || holds.IsHeld(path, now))) continue;
      sweep.files.push_back(path);
    }
  }
}

}  // namespace

void RemoveFolderTree(const std::string& folder) {
  // With a trailing slash the system would resolve a link despite O_NOFOLLOW, so the slash has to
  // go first.
  const std::string path = WithoutTrailingSlash(folder);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  RemoveEmptySubFolders(fd);
  ::close(fd);
  ::rmdir(path.c_str());
}

void RemoveFolders(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) RemoveFolderTree(folder);
}

void TWorkFolderHolds::Hold(const std::string& path, Clock::time_point now) { held_since_[path] = now; }

bool TWorkFolderHolds::IsHeld(const std::string& path, Clock::time_point now) const {
  if (kept_.contains(path)) return true;
  const auto found = held_since_.find(path);
  return found != held_since_.end() && now - found->second < kGrace;
}

void TWorkFolderHolds::Expire(Clock::time_point now) {
  // The exact complement of the test in IsHeld: a hold aged exactly one minute no longer spares
  // its file and is dropped here.
  std::erase_if(held_since_, [&](const auto& hold) { return now - hold.second >= kGrace; });
}

bool ShredWorkFolder(const std::string& work_folder, bool all, int passes, const TWorkFolderHolds& holds,
                     TWorkFolderHolds::Clock::time_point now) {
  const std::string folder = WithoutTrailingSlash(work_folder);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return true;  // nothing was ever put there
  if (!S_ISDIR(st.st_mode)) return false;
  Sweep sweep;
  Collect(folder, true, all, holds, now, sweep);
  const bool shredded = ShredFiles(sweep.files, passes);
  // rmdir refuses a folder that is not empty, so the folders of spared or unshredded files stay.
  for (auto it = sweep.folders.rbegin(); it != sweep.folders.rend(); ++it) ::rmdir(it->c_str());
  return shredded;
}

}  // namespace tesser
