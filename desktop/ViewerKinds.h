#pragma once
// Small questions about viewer items that the viewer's parts share. Nothing here raises.
#include <string>

#include "desktop/ViewerPaths.h"

namespace tesser {

inline bool IsArchiveKind(TViewerItemKind kind) { return kind >= vkEncryptedArchive && kind <= vkUue; }
inline bool IsEntryKind(TViewerItemKind kind) { return kind >= vkEncryptedEntry && kind <= vkUueEntry; }

// The text after the last "/": the name of a file or of an archive entry.
inline std::string ExtractFileName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace tesser
