#pragma once
// Pictures of the manager's windows for a person to look at (engine/ui/Shots.h): the drive choice with a
// checked, a grayed and an unchecked drive, and the connection test after a run that passed. Needs a
// QApplication; raises as TShooter.
#include <string>
#include <vector>

#include "engine/ui/Shots.h"

namespace tesser {

std::vector<TShot> RenderManagerShots(const std::string& folder);

}  // namespace tesser
