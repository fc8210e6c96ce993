#pragma once
// Pictures of the set-up program's windows for a person to look at: the wizard's pages of the desktop
// and business desktop walks up to the summary, the backdrop, the Calypso advice and the wait window.
#include <string>
#include <vector>

#include "engine/ui/Shots.h"

namespace tesser {

// Needs a QApplication; renders on a scratch machine of its own.
std::vector<TShot> RenderSetupShots(const std::string& folder);

}  // namespace tesser
