#pragma once
// ScriptedViewerHost: the file viewer's host for tests. It records what the viewer asks of its window
// and answers the logon as told; its message box is the scripted message service.
#include <string>
#include <vector>

#include "desktop/ViewerHost.h"
#include "desktop/testing/ScriptedMessages.h"

namespace tesser::testing {

class ScriptedViewerHost : public IViewerHost {
 public:
  bool ExpandAndLogon() override {
    ++expands;
    return logon;
  }
  void ShowBusy(const std::string& text) override { busy.push_back(text); }
  void HideBusy() override { busy.push_back(kHidden); }
  IDesktopMessages& Messages() override { return messages; }
  void SetStatusPanel1(const std::string& text) override { status_panel1.push_back(text); }
  void RestartInactivityTimer() override { ++timer_restarts; }
  void ApplyActions(const TViewerActions& actions) override { applied.push_back(actions); }

  static constexpr char kHidden[] = "(hidden)";

  bool logon = true;
  int expands = 0;
  int timer_restarts = 0;
  std::vector<std::string> busy;  // texts shown, kHidden for each end
  std::vector<std::string> status_panel1;
  std::vector<TViewerActions> applied;
  ScriptedMessages messages;
};

}  // namespace tesser::testing
