#pragma once
// The pictures of the manager's tool buttons: the desktop's icon theme where it has one for the page,
// else a small drawing of our own, so that no button is a bare letter. Main thread only.
#include <QIcon>

#include "manager/GatingModel.h"

namespace tesser {

// The theme's name for the page a tool button opens ("" for a command that is no tool button).
const char* PageIconThemeName(TMgrCommand button);
// Our own drawing for the button, at 32 by 32 pixels.
QIcon PageIconFallback(TMgrCommand button);
// The theme's icon, or the fallback.
QIcon PageIcon(TMgrCommand button);

}  // namespace tesser
