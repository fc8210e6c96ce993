#pragma once
// Pictures of the manager's key pages for a person to look at: the keys and recipients pages with a
// loaded tree, a routing control, the synchronisation page, and the alias editor, certificate request
// and bulk key dialogs. The window runs on an installation of its own in a temporary folder with a
// private registry and session block (an Administrator without a password, with keys made for the
// pictures). Needs a QApplication; raises as TShooter, and Exception when the installation cannot be
// made.
#include <string>
#include <vector>

#include "engine/ui/Shots.h"

namespace tesser {

std::vector<TShot> RenderKeyShots(const std::string& folder);

}  // namespace tesser
