#pragma once
// Pictures of the manager's settings pages for a person to look at (engine/ui/Shots.h): the policy,
// trust, communication, mail-software and tools pages in the manager window, and the access-list
// dialog, on an installation of their own made for the pictures. Needs a QApplication; raises as
// TShooter, and Exception when the installation cannot be made.
#include <string>
#include <vector>

#include "engine/ui/Shots.h"

namespace tesser {

std::vector<TShot> RenderPagesShots(const std::string& folder);

}  // namespace tesser
