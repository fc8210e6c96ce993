/*
 * Reads a fetched folder listing into memory, deletes its file and turns the text into entries
 * line by line. The reader bounds the bytes taken from the file; the parser bounds the length of a
 * line and drops names that could lead out of the folder.
 */
#include "desktop/FtpListing.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace tesser {
namespace {

// Only ASCII letters change, whatever the locale; other bytes, such as those of UTF-8 sequences,
// stay.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool SafeName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::vector<TFTPListingEntry> ParseFTPListing(std::string_view text, std::string_view parent_path) {
  std::vector<TFTPListingEntry> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.size() > kMaxFTPListingLine) continue;

    const char type = line.front();
    if (type != 'd' && type != 'l' && type != '-') continue;
    // The target is cut before the last blank is sought: "cur -> v2" must give "cur", not "v2".
    if (type == 'l') {
      const std::size_t arrow = line.find(" -> ");
      if (arrow != std::string_view::npos) line = line.substr(0, arrow);
    }
    const std::size_t blank = line.find_last_of(' ');
    if (blank == std::string_view::npos) continue;
    const std::string_view name = line.substr(blank + 1);
    if (!SafeName(name)) continue;

    TFTPListingEntry entry;
    entry.Kind = type == '-' ? vkFTPFile : vkFTPFolder;
    entry.Name = std::string(name);
    entry.Shown = Lower(name);
    // Under "pub", Report.TXT gets the path "pub/Report.TXT" and is shown as "report.txt"; the
    // path keeps the case, since a server may tell names apart by it.
    entry.FullPath = parent_path.empty() ? entry.Name : std::string(parent_path) + "/" + entry.Name;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<TFTPListingEntry> ReadFTPListing(const std::string& listing_file, std::string_view parent_path) {
  std::ifstream in(listing_file, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  in.seekg(0);
  std::string text(std::min<std::size_t>(size > 0 ? static_cast<std::size_t>(size) : 0, kMaxFTPListingBytes),
                   '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A read that ends early gives a lower gcount; the text shrinks to what came, so the NUL padding
  // is not parsed.
  text.resize(static_cast<std::size_t>(in.gcount()));
  in.close();
  // A listing cut at the cap ends at its last whole line.
  if (size > static_cast<std::streamoff>(text.size())) text.resize(text.rfind('\n') + 1);
  ::unlink(listing_file.c_str());
  return ParseFTPListing(text, parent_path);
}

}  // namespace tesser
