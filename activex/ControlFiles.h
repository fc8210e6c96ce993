#pragma once
// The control's file names and small file questions of its operations.
#include <filesystem>
#include <string>

namespace tesser {

// The files of the control's private folder.
inline constexpr char kOwnKeysFile[] = "MyKEYS.TWK";
inline constexpr char kMessageFile[] = "Message.QOR";

// A regular file (a folder or a missing path is none).
inline bool IsControlFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace tesser
