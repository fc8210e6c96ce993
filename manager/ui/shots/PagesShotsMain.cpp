// Renders the manager's policy, trust, communication, mail-software and tools pages and the access-list
// dialog into PNG files: tm_manager_pages_shots [folder]
#include <string>

#include "engine/ui/Shots.h"
#include "manager/ui/PagesShots.h"

int main(int argc, char** argv) {
  return tesser::RunShotsProgram(argc, argv, "tm_manager_pages_shots", tesser::RenderPagesShots);
}
