#pragma once
// The files of a drop: the local file paths in a drop's data ("text/uri-list"), shared by every program
// that takes files dropped on its windows. Nothing here raises.
#include <QMimeData>
#include <string>
#include <vector>

namespace tesser {

// The paths of the local file URLs in the data, in order; other URLs are left out.
std::vector<std::string> DroppedFiles(const QMimeData& data);

}  // namespace tesser
