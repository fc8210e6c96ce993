/*
 * Copies a single named file between two folders, reporting every failure as false.
 */
#include "setup/CopyFileIfPresent.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/PathNames.h"
#include "setup/WholeFile.h"

namespace tesser {

bool CopyFileIfPresent(const std::string& source_folder, std::string_view name,
                       const std::string& target_folder) {
  // A name with a slash or a dot name could lead out of the two folders.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return false;
  const std::string source = JoinPath(source_folder, name);
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // An error here is not lost: without the folder the copy fails and returns false.
  std::error_code ignored;
  std::filesystem::create_directories(target_folder, ignored);
  return CopyWholeFile(source, JoinPath(target_folder, name));
}

}  // namespace tesser
