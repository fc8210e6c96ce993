#include "viewer/DroppedPath.h"

namespace tesser {

TDroppedPath SplitDroppedPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find('.');
  TDroppedPath split;
  split.NameOnly = std::string(name);
  if (dot != std::string_view::npos) split.Extension = std::string(name.substr(dot + 1));
  return split;
}

}  // namespace tesser
