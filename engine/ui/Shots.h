#pragma once
// Pictures of the engine's dialogs, rendered off the screen, for a person to look at.
#include <QSize>
#include <string>
#include <vector>

namespace tesser {

struct TShot {
  std::string name;  // also the file name, without ".png"
  std::string file;
  QSize size;  // of the dialog
};

// Renders the logon, old logon, new key, folder browse, mouse capture and work box dialogs into PNG
// files in the folder (made when missing). Needs a QApplication.
std::vector<TShot> RenderShots(const std::string& folder);

}  // namespace tesser
