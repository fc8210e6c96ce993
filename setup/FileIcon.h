#pragma once
// The icon a shortcut shows: a file and the index of the icon inside it.
#include <string>

namespace tesser {

struct TFileIcon {
  std::string FileName;
  int IconIndex = 0;
};

}  // namespace tesser
