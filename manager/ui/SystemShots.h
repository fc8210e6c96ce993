#pragma once
// Pictures of the manager's system page (the proxy running, and on a service installation) and of the
// uninstall page before and during a run, for a person to look at. The pages run on a settings file of
// their own in a temporary folder with a private registry, so a person's installation is never touched.
// Needs a QApplication; raises as TShooter.
#include <string>
#include <vector>

#include "engine/ui/Shots.h"

namespace tesser {

std::vector<TShot> RenderSystemShots(const std::string& folder);

}  // namespace tesser
