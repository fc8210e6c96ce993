// Renders the desktop program's windows into PNG files: tm_desktop_ui_shots [folder]
#include <string>

#include "desktop/ui/DesktopShots.h"
#include "engine/ui/Shots.h"

int main(int argc, char** argv) {
  return tesser::RunShotsProgram(argc, argv, "tm_desktop_ui_shots", tesser::RenderDesktopShots);
}
