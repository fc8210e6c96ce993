#pragma once
// Pictures of the proxy's windows for a person to look at: the tray menu, "User Settings" and both
// progress windows off the screen, and the tray icon in a real status area. Need a QApplication; raise
// Exception when a file cannot be written.
#include <chrono>
#include <string>
#include <vector>

#include "engine/ui/Shots.h"

namespace tesser {

// tray_menu, user_settings, crypto_form and coms_form in the folder.
std::vector<TShot> RenderProxyShots(const std::string& folder);

// Shows the tray icon and, once the desktop's status area has taken it, grabs the whole screen as
// tray.png. Raises Exception when no status area appears within the wait.
TShot GrabTrayScreen(const std::string& folder, std::chrono::milliseconds wait);

}  // namespace tesser
