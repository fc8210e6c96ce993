#pragma once
// A dropped file's full path split as the viewer lists it: the file name is the text after the last "/",
// its extension the text after the first dot of that name ("" without a dot).
#include <string>
#include <string_view>

namespace tesser {

struct TDroppedPath {
  std::string NameOnly;
  std::string Extension;
};

TDroppedPath SplitDroppedPath(std::string_view path);

}  // namespace tesser
