/*
 * Turns stored paths into disk paths: separators are unified first, then folder and name are
 * joined, and ResolveExisting looks the result up on disk.
 */
#include "platform/PathNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "platform/AsciiText.h"

namespace tesser {

std::string FromStoredPath(std::string_view stored) {
  std::string path(stored);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string head = FromStoredPath(folder);
  std::string tail = FromStoredPath(name);
  if (head.empty()) return tail;
  const bool root_only = head.find_first_not_of('/') == std::string::npos;
  while (!head.empty() && head.back() == '/') head.pop_back();
  // A name of slashes alone becomes empty, so "data" and "/" give "data/".
  tail.erase(0, tail.find_first_not_of('/') == std::string::npos ? tail.size() : tail.find_first_not_of('/'));
  return (root_only ? std::string() : head) + "/" + tail;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string ResolveExisting(std::string_view folder, std::string_view canonical_name) {
  const std::string path = JoinPath(folder, canonical_name);
  struct stat st {};
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  if (::lstat(path.c_str(), &st) == 0) return path;

  const std::size_t slash = path.rfind('/');
  // "/ws.ini" has its slash at 0 and lists "/"; a path without a slash lists the current folder.
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const std::string_view file = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) return path;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view entry_name = entry->d_name;
    // The listing comes in no fixed order, so keeping the smallest name makes the choice
    // repeatable. It is copied because the next readdir may overwrite the entry.
    if (SameTextAscii(entry_name, file) && (!best || entry_name < *best)) best = std::string(entry_name);
  }
  ::closedir(listing);
  if (!best) return path;
  return slash == std::string::npos ? *best : path.substr(0, slash + 1) + *best;
}

}  // namespace tesser
