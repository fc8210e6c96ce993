#pragma once
// Pictures of the mail viewer's windows for a person to look at: the report window for a successful and
// a failed authentication and the printer's status form, named "postglass_" + what they show.
#include <string>
#include <vector>

#include "engine/ui/Shots.h"

namespace tesser {

// Needs a QApplication.
std::vector<TShot> RenderViewerUiShots(const std::string& folder);

}  // namespace tesser
