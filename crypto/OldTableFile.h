#pragma once
// Table files of the older generation on disk. A file is never changed in place: the new table goes to a
// hidden name in the same folder, is synced and renamed over the old one, so a reader sees a whole file
// or none, and two processes writing one table both succeed.
#include <string>

#include "crypto/OldPT.h"

namespace tesser::oldgen {

// The table's LoadFromStream over the file: EFOpenError when it cannot be opened, EReadError when it
// cannot be read, otherwise the errors of LoadFromStream. Reads no more than the table's form takes
// (and a little room for a longer header).
void ReadTableFile(const std::string& path, TPowerTable& table);
// The table's SaveToStream into the file, replaced whole. EFOpenError naming the file when its
// temporary copy cannot be created, EWriteError when it cannot be written, synced or renamed; the old
// file then stays as it was.
void WriteTableFile(const std::string& path, TPowerTable& table);

}  // namespace tesser::oldgen
