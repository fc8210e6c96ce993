/*
 * Joins two remote paths after dropping the base's extra slashes: "pub//" and "docs" give
 * "pub/docs", "/" and "docs" give "/docs".
 */
#include "desktop/FtpClient.h"

namespace tesser {

std::string JoinRemotePath(std::string_view base, std::string_view path) {
  while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
  if (base.empty()) return std::string(path);
  if (path.empty()) return std::string(base);
  if (base == "/") return "/" + std::string(path);
  return std::string(base) + "/" + std::string(path);
}

}  // namespace tesser
