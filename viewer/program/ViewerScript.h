#pragma once
// The test build's person in front of the viewer: steps read from a file, one a line, played once the
// window runs. "press CAPTION" triggers the window's command of that caption (menus and tool bars);
// "focus NAME" puts the focus on the control of that name; "type TEXT" types the text into the focused
// control. A step that finds nothing to act on is reported on standard error and ends the program.
#include <string>

namespace tesser {

class TForm1;

void PlayViewerScript(TForm1& window, const std::string& path);

}  // namespace tesser
