// Renders the manager's key pages and their dialogs into PNG files: tm_manager_key_shots [folder]
#include <string>

#include "engine/ui/Shots.h"
#include "manager/ui/KeyShots.h"

int main(int argc, char** argv) {
  return tesser::RunShotsProgram(argc, argv, "tm_manager_key_shots", tesser::RenderKeyShots);
}
