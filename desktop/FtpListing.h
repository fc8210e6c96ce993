#pragma once
// The long listing of a remote folder ("ls -l" lines, as FTP servers send them) as viewer items: a line
// of "d" or "l" is a folder, a line of "-" a file, any other line is skipped. The name is the text after
// the line's last blank, a link's " -> target" cut first; a name that is empty, "." or "..", or holds "/"
// or NUL is skipped, so no item names a path outside its folder. Nothing here raises but std::bad_alloc.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/ViewerPaths.h"

namespace tesser {

// The most of a listing that is read; the rest is dropped (the client refuses a longer one).
inline constexpr std::size_t kMaxFTPListingBytes = 4 * 1024 * 1024;
// A longer line is skipped.
inline constexpr std::size_t kMaxFTPListingLine = 512;

struct TFTPListingEntry {
  TViewerItemKind Kind = vkFTPFile;  // vkFTPFolder or vkFTPFile
  std::string Name;                  // as the server names it
  std::string Shown;                 // the name in lower case
  std::string FullPath;              // the name at the site's root, else the parent's path + "/" + name
};

// The entries of a listing's text, in its order; parent_path is the listed node's full path ("" for the
// site's root).
std::vector<TFTPListingEntry> ParseFTPListing(std::string_view text, std::string_view parent_path);

// The entries of a listing file, which is deleted after. A missing file gives none.
std::vector<TFTPListingEntry> ReadFTPListing(const std::string& listing_file, std::string_view parent_path);

}  // namespace tesser
