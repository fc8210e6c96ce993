// Renders the manager's system and uninstall pages into PNG files: tm_manager_system_shots [folder]
#include <string>

#include "engine/ui/Shots.h"
#include "manager/ui/SystemShots.h"

int main(int argc, char** argv) {
  return tesser::RunShotsProgram(argc, argv, "tm_manager_system_shots", tesser::RenderSystemShots);
}
