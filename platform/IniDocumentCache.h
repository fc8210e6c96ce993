#pragma once
// The INI files this process has read, each kept parsed while its file is unchanged: the same device,
// inode, size, modification and change times as when it was read. A look at an unchanged file costs one
// stat, not an open, a read and a parse. Our writers rename a new file over the old one (a new inode);
// a file edited in place gets new times. A read made within a few clock ticks of the file's last change
// is not kept: a later change in the same tick would leave every time as it was.
#include <memory>
#include <string>

#include "platform/IniDocument.h"

namespace tesser {

// The parsed text of the file as it is now; an empty document for a missing file. Raises
// EIniFileException as IniFile's reads do.
std::shared_ptr<const IniDocument> LoadIniDocument(const std::string& path);

}  // namespace tesser
