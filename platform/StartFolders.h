#pragma once
// Where the running program was started from, so that a program of an installation finds that
// installation: the folder of the path it was started by (a link in an installation's folder to a program
// kept elsewhere counts as being in that folder), then the folder of the program file itself.
#include <string>
#include <vector>

namespace tesser {

// The folder of argv[0] as the program was started, made absolute against the folder it started in (left
// out when argv[0] holds no "/", as for a program found on PATH), then the folder of the program file;
// each ending in "/", without repeats.
std::vector<std::string> ProgramStartFolders();

// The folder "registry" inside the first of the folders that holds one; "" when none does.
std::string RegistryBesideProgram(const std::vector<std::string>& folders);

}  // namespace tesser
