#pragma once
// The context-menu handler of the desktop program and the encrypted-archive type: the handler keys that a
// file manager's host (tesser-shellmenu) reads to find the handler, the class of the in-process server,
// and the server itself copied from the set-up medium into the system folder.
//
// Failure contract: never raises; a registry error skips the rest of its key's values and a missing
// server on the medium is skipped.
#include <string>

namespace tesser {

// The class of the context-menu handler, in lower case as set-up writes it.
inline constexpr char kContextMenuClass[] = "{8e3e0f0a-0fcc-11ce-bcb0-b3fd0e25381a}";
inline constexpr char kContextMenuServer[] = "TesserContextMenu.dll";

// program_folder and setup_folder end in "/"; the server goes to system_folder.
void DesktopUtils(const std::string& program_folder, const std::string& setup_folder, const std::string& system_folder);

}  // namespace tesser
