#pragma once
// What a Zip archive's central directory says of each entry that libarchive does not tell: the packed
// size of its data and whether a Unix host stored it as a FIFO (libarchive reads those as regular files,
// for an old Info-ZIP habit). Entries are keyed by where their data starts, which the reader knows too.
//
// Failure contract: nothing raises. An archive whose directory cannot be read, or that holds more than
// kMaxExtractEntries entries, gives an empty map; so does an entry whose local header does not fit the file.
#include <cstdint>
#include <string>
#include <unordered_map>

namespace tesser {

struct TZipDirectoryEntry {
  std::int64_t Packed = 0;  // never more than the file holds after the data's start
  bool Fifo = false;
};

// By the offset of the entry's data in the file.
using TZipDirectory = std::unordered_map<std::int64_t, TZipDirectoryEntry>;

TZipDirectory ReadZipDirectory(const std::string& path);

}  // namespace tesser
