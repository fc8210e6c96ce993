// The last pages: the offer to send the new public key to correspondents, and "&Finished!", which starts
// the proxy (or asks the service to start) and ends the set-up.
#include "engine/UsersFile.h"
#include "manager/SystemControl.h"
#include "setup/RunEntry.h"
#include "setup/SetupController.h"

namespace tesser {
namespace {

constexpr char kViewerProgram[] = "Postglass";
constexpr char kProxyProgram[] = "tesser";
// A service is asked to start once this much time has passed since "&Finished!".
constexpr std::chrono::seconds kServiceStartDelay{15};

}  // namespace

void TSetupController::TabSheet16Enter() { SetButtons(false); }

void TSetupController::TabSheet19Enter() { SetButtons(false); }

void TSetupController::StartSTFClick() {
  // The password goes on the viewer's standard input: a command line is every local user's to read.
  const std::string password = model_.NewPass.empty() ? std::string(kEmptyPassword) : model_.NewPass;
  env_.Runner->Start({ProgramFolder() + kViewerProgram, "DIST", model_.UserName, "-"}, password);
  NoSTFClick();
}

void TSetupController::NoSTFClick() {
  const int next = GetPageNo() + 1;
  if (next > 0 && next < static_cast<int>(page_list_.size()) && page_list_[next] != TPage::End) {
    Activate(page_list_[next]);
    Enter(active_);
  }
  model_.NextEnabled = true;
}

void TSetupController::Button3Click() {
  if (service_install_) {
    const auto start = env_.Now();
    while (env_.Now() - start <= kServiceStartDelay) env_.PumpAndWait();
    // Without the service there is nothing to report: the proxy then starts at the next logon.
    env_.Runner->Start({"NET", "START", kRootServiceName});
  } else {
    const std::string program = ProgramFolder() + kProxyProgram;
    proxy_started_ = env_.Runner->Start({program}) == 0;
    if (!proxy_started_) env_.Prompts->Message(kProxyNotStartedText);
    try {
      RemoveRunEntry(kOldRunValueName, false);
      AddRunEntry(kRunValueName, program, false);
    } catch (const std::exception& e) {
      env_.Prompts->Message(std::string("The proxy's start at logon cannot be written: ") + e.what());
    }
  }
  halted_ = true;
}

}  // namespace tesser
