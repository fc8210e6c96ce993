// Renders the mail viewer's windows into PNG files: tm_viewer_ui_shots [folder]
#include "engine/ui/Shots.h"
#include "viewer/ui/ViewerShots.h"

int main(int argc, char** argv) {
  return tesser::RunShotsProgram(argc, argv, "tm_viewer_ui_shots", tesser::RenderViewerUiShots);
}
