#pragma once
// Pictures of the manager's main window for a person to look at: the window in the full and the standard
// view, the users page, and the Security Level, New Password and Change Password dialogs. The window runs
// on an installation of its own, made in a temporary folder with a private registry and session block
// for the time of the rendering (an Administrator without a password), so a person's own installation is
// never touched. Needs a QApplication; raises as TShooter, and Exception when the installation cannot be
// made.
#include <string>
#include <vector>

#include "engine/ui/Shots.h"

namespace tesser {

std::vector<TShot> RenderWindowShots(const std::string& folder);

}  // namespace tesser
