#pragma once
// Pictures of the mail viewer's windows for a person to look at: the report window for a successful and
// a failed authentication, the printer's status form, the main window showing a message with its
// report, the address window and the mail provider's dialogs, named "postglass_" + what they show.
#include <string>
#include <vector>

#include "engine/ui/Shots.h"

namespace tesser {

// Needs a QApplication.
std::vector<TShot> RenderViewerUiShots(const std::string& folder);

}  // namespace tesser
