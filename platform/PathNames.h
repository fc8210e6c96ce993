#pragma once
// Paths as the suite stores them: settings may hold "\" separators, and one file may be spelt in
// several cases ("WS.INI", "ws.ini") while the disk is case-sensitive.
#include <string>
#include <string_view>

namespace tesser {

// A stored path with every "\" read as "/".
std::string FromStoredPath(std::string_view stored);

// folder + name with exactly one "/" between them, whatever separators either side brings:
// "data\" and "data" joined with "MYKEYS.DAT" both give "data/MYKEYS.DAT". An empty folder gives name.
std::string JoinPath(std::string_view folder, std::string_view name);

// The path without trailing "/", except that the root stays "/".
std::string WithoutTrailingSlash(std::string path);

// The path of an existing file for a canonical name: the exact spelling when it exists, else the first
// entry in byte order whose file-name part matches ignoring ASCII case, else the canonical path (to
// create the file under).
std::string ResolveExisting(std::string_view folder, std::string_view canonical_name);

}  // namespace tesser
