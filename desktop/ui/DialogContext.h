#pragma once
// What the encrypt, extract and shred dialogs take from the program: its file set (and through it the
// engine), its message service, the password box that confirms a new password, its paths and captions,
// and its settings record ("ShredTimes"). The program fills one; tests fill one with fakes.
#include <functional>
#include <optional>
#include <string>

#include "desktop/DesktopFileSet.h"
#include "desktop/DesktopMessages.h"
#include "desktop/DesktopPaths.h"
#include "desktop/DesktopSettings.h"
#include "desktop/DesktopStrings.h"

namespace tesser {

// A password box with caption and prompt: the text typed, nullopt when cancelled.
using TAskPasswordCall =
    std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt)>;

struct TDialogContext {
  TDesktopFileSet* FileSet = nullptr;
  IDesktopMessages* Messages = nullptr;
  TAskPasswordCall AskPassword;
  TDirStrings Dirs;
  TFormStrings Forms;
  TDialogStrings Texts;
  TDesktopSettings* Settings = nullptr;
  // One line saying what a dialog wrote where (the main window's status bar); none: not said.
  std::function<void(const std::string& line)> Written;
};

}  // namespace tesser
