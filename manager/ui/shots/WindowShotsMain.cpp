// Renders the manager's main window, its users page and their dialogs into PNG files:
// tm_manager_window_shots [folder]
#include <string>

#include "engine/ui/Shots.h"
#include "manager/ui/WindowShots.h"

int main(int argc, char** argv) {
  return tesser::RunShotsProgram(argc, argv, "tm_manager_window_shots", tesser::RenderWindowShots);
}
