/*
 * Creates each missing level of a path from the top down with mode 0700; a folder already there
 * keeps its mode.
 */
#include "platform/PrivateFolder.h"

#include <sys/stat.h>

#include <cerrno>

namespace tesser {

std::error_code CreatePrivateFolders(const std::string& path) {
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string level = path.substr(0, end);
    // Doubled or trailing slashes yield levels ending in "/", which are skipped: "a//b" makes "a",
    // then "a//b".
    if (!level.empty() && level.back() != '/') {
      if (::mkdir(level.c_str(), 0700) != 0) {
        const int err = errno;
        struct stat st {};
        if (err != EEXIST) return {err, std::generic_category()};
        if (::stat(level.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
          return std::make_error_code(std::errc::not_a_directory);
      }
    }
    if (end == std::string::npos) return {};
  }
}

}  // namespace tesser
