#pragma once
// Small file questions of the control's operations.
#include <filesystem>
#include <string>

namespace tesser {

// A regular file (a folder or a missing path is none).
inline bool IsControlFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace tesser
