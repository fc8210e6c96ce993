// Renders the engine's dialogs into PNG files: tm_engine_ui_shots [folder]

#include "engine/ui/Shots.h"

int main(int argc, char** argv) {
  return tesser::RunShotsProgram(argc, argv, "tm_engine_ui_shots", tesser::RenderShots);
}
