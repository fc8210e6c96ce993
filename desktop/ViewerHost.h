#pragma once
// IViewerHost: what the file viewer needs of the window that holds it. The main window implements it;
// tests use a scripted fake. Nothing here raises.
#include <string>

#include "desktop/DesktopMessages.h"
#include "desktop/ViewerActions.h"

namespace tesser {

class IViewerHost {
 public:
  virtual ~IViewerHost() = default;
  // Shows and expands the window, logging the user on; False (the logon failed) stops the adding.
  virtual bool ExpandAndLogon() = 0;
  // The busy panel with its text and animation, and its end.
  virtual void ShowBusy(const std::string& text) = 0;
  virtual void HideBusy() = 0;
  // The desktop's message box.
  virtual IDesktopMessages& Messages() = 0;
  // The text of the status bar's second panel.
  virtual void SetStatusPanel1(const std::string& text) = 0;
  virtual void RestartInactivityTimer() = 0;
  // The buttons and the pop-up menu's items as the viewer's actions say.
  virtual void ApplyActions(const TViewerActions& actions) = 0;
};

}  // namespace tesser
