/*
 * Answers the viewer's questions about paths from the file system and from the names alone. Every
 * type check uses lstat or its no-follow form, so a link is seen as a link and never as the folder
 * it leads to. Expanding a selection builds on the folder listing, which leaves links out, and
 * that keeps the recursion inside the chosen trees.
 */
#include "desktop/ViewerPaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "platform/AsciiText.h"
#include "platform/PathNames.h"

namespace tesser {
namespace {

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string_view NamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Includes the dot: "a.tar.gz" gives ".gz", and a hidden name such as ".profile" is all extension.
std::string_view Extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// A path that is missing or is a link lands in Files, since only a real folder is opened. The
// folder is recorded before its entries, which puts parents ahead of their sub-folders.
void Expand(const std::string& path, TFileList& list) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    list.Folders.push_back(path);
    for (const std::string& entry : ListFolder(path)) Expand(entry, list);
  } else {
    list.Files.push_back(path);
  }
}

// An absolute path starts with an empty component: "/a/b" gives "", "a", "b". There is always at
// least one part, and the views point into the caller's text.
std::vector<std::string_view> Components(std::string_view folder) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = folder.find('/', start);
    parts.push_back(
        folder.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

}  // namespace

TViewerItemKind ClassifyPath(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return vkFile;
  if (S_ISLNK(st.st_mode)) return vkShortcut;
  if (S_ISDIR(st.st_mode)) return vkFolder;
  // The extension is taken from the last component only, so a dot in a folder's name does not
  // count.
  const std::string extension = LowerAscii(Extension(NamePart(path)));
  if (extension == ".twf") return vkEncryptedArchive;
  if (extension == ".zip") return vkZip;
  if (extension == ".cab") return vkCab;
  if (extension == ".arj") return vkArj;
  if (extension == ".arc") return vkArc;
  if (extension == ".uue") return vkUue;
  if (extension == ".lnk") return vkShortcut;
  return vkFile;
}

std::string ResolveShortcut(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinkChain; ++hop) {
    struct stat st {};
    // The chain ends at the first path that is not a link, even one that does not exist, so a
    // dangling link still gives its target. At hop 0 it means the path was no link at all.
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return hop == 0 ? std::string() : current;
    if (hop == kMaxLinkChain) break;
    std::string target(PATH_MAX, '\0');
    const ssize_t size = ::readlink(current.c_str(), target.data(), target.size());
    // A target that fills the whole buffer may have been cut, so it is refused.
    if (size <= 0 || static_cast<std::size_t>(size) >= target.size()) return {};
    target.resize(static_cast<std::size_t>(size));
    // A relative target counts from the folder holding the link, not from the current folder.
    current = target.front() == '/' ? target : JoinPath(ExtractFolderPart(current), target);
    if (current.empty()) return {};
  }
  return {};
}

std::vector<std::string> ListFolder(const std::string& folder,
                                    const std::vector<std::string>& skip_extensions,
                                    std::size_t* links_left_out) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, CloseDir> listing(::opendir(folder.c_str()));
  if (!listing) return names;
  const int dir_fd = ::dirfd(listing.get());
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (std::find(skip_extensions.begin(), skip_extensions.end(), Extension(name)) != skip_extensions.end())
      continue;
    struct stat st {};
    // Looked up through the open folder itself, so the check stays with the folder being listed
    // even if its path is renamed. An entry that has vanished since is skipped.
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))
      names.emplace_back(name);
    else if (S_ISLNK(st.st_mode) && links_left_out != nullptr)
      ++*links_left_out;
  }
  std::sort(names.begin(), names.end());
  const std::string head = WithoutTrailingSlash(folder);
  // The root already is a slash, so it is dropped here to give "/etc" rather than "//etc".
  for (std::string& name : names) name = (head == "/" ? "" : head) + "/" + name;
  return names;
}

std::string ExtractFolderPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string EnsureExtension(std::string name, std::string_view extension) {
  if (name.size() < extension.size() ||
      !SameTextAscii(std::string_view(name).substr(name.size() - extension.size()), extension))
    name += extension;
  return name;
}

TFileList ExpandFileList(const std::vector<std::string>& paths) {
  TFileList list;
  std::vector<std::string_view> common;
  bool first = true;
  std::vector<std::string> cleaned;
  cleaned.reserve(paths.size());
  // The copies must outlive the loop below: the components kept in common are views into them.
  for (const std::string& path : paths) cleaned.push_back(WithoutTrailingSlash(path));
  for (const std::string& path : cleaned) {
    Expand(path, list);
    const std::vector<std::string_view> parts = Components(path);
    // The folder part: every component but the name.
    const std::size_t folder_parts = parts.size() - 1;
    if (first) {
      common.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(folder_parts));
      first = false;
    } else {
      std::size_t same = 0;
      while (same < common.size() && same < folder_parts && common[same] == parts[same]) ++same;
      // Keeps the leading components shared so far. "/a/b/f1" and "/a/c/f2" leave "" and "a",
      // which join to "/a"; "/ab/f" and "/a/f" share only the root, because whole components are
      // compared.
      common.resize(same);
    }
  }
  for (std::size_t i = 0; i < common.size(); ++i)
    list.BaseFolder += (i == 0 ? "" : "/") + std::string(common[i]);
  return list;
}

}  // namespace tesser
