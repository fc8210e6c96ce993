// Renders the manager's windows into PNG files: tm_manager_ui_shots [folder]
#include <string>

#include "engine/ui/Shots.h"
#include "manager/ui/ManagerShots.h"

int main(int argc, char** argv) {
  return tesser::RunShotsProgram(argc, argv, "tm_manager_ui_shots", tesser::RenderManagerShots);
}
