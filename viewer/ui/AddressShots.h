#pragma once
// Pictures of the address window and of the mail provider's four dialogs, named "postglass_" + what they
// show.
#include "engine/ui/Shots.h"

namespace tesser {

// Needs a QApplication.
void ShootAddressWindows(TShooter& shooter);

}  // namespace tesser
