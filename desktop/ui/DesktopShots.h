#pragma once
// Pictures of the desktop program's windows for a person to look at: the main window collapsed and
// expanded with items, the message box as an error with one button and as a question with two, the
// password box, the progress window and About. The window runs on an installation of its own, made in a
// temporary folder with a private registry and session block for the time of the rendering (an
// Administrator without a password). Needs a QApplication; raises as TShooter, and Exception when the
// installation cannot be made.
#include <string>
#include <vector>

#include "engine/ui/Shots.h"

namespace tesser {

std::vector<TShot> RenderDesktopShots(const std::string& folder);

}  // namespace tesser
