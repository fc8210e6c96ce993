#pragma once
// The system folder: where the suite's shared components ("TesserOCX.ocx", "TesserContextMenu.dll") and
// the bare names of registered in-process servers are found. TESSERMAIL_SYSTEM_DIR when it is set and not
// empty, else $XDG_DATA_HOME/tessermail/system/ (~/.local/share when XDG_DATA_HOME is unset). Always ends
// in "/". Never raises; the folder need not exist.
#include <string>

namespace tesser {

std::string SystemFolder();

}  // namespace tesser
