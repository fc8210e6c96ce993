// Renders the set-up wizard's pages and forms into PNG files: tm_setup_ui_shots [folder]
#include "engine/ui/Shots.h"
#include "setup/ui/SetupShots.h"

int main(int argc, char** argv) { return tesser::RunShotsProgram(argc, argv, "tm_setup_ui_shots", tesser::RenderSetupShots); }
