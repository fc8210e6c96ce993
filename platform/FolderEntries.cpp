/*
 * Lists a folder through one shared reader: the two entry points differ in how they open the
 * stream, and a failed open reaches the reader as null and gives an empty list.
 */
#include "platform/FolderEntries.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

namespace tesser {
namespace {

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::vector<std::string> Names(std::unique_ptr<DIR, CloseDir> listing) {
  std::vector<std::string> names;
  if (!listing) return names;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> FolderEntryNames(int folder_fd) {
  // closedir also closes the descriptor under the stream, so the stream gets a duplicate.
  const int copy = ::dup(folder_fd);
  if (copy < 0) return {};
  std::unique_ptr<DIR, CloseDir> listing(::fdopendir(copy));
  // A failed fdopendir has not taken the copy over.
  if (!listing) ::close(copy);
  return Names(std::move(listing));
}

std::vector<std::string> FolderEntryNames(const std::string& folder) {
  return Names(std::unique_ptr<DIR, CloseDir>(::opendir(folder.c_str())));
}

}  // namespace tesser
