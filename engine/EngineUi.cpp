#include "engine/EngineUi.h"

namespace tesser {

bool IEngineUi::PromptText(std::string_view, std::string_view, bool, std::string&) { return false; }

namespace {

class THeadlessEngineUi final : public IEngineUi {
 public:
  TLogonAnswer PromptLogon(const TLogonPrompt&) override { return {}; }
  TModalResult MessageBox(std::string_view, std::string_view, TMsgButtons buttons) override {
    switch (buttons) {
      case TMsgButtons::OK:
        return TModalResult::OK;
      case TMsgButtons::YesNo:
        return TModalResult::No;
      case TMsgButtons::OKCancel:
      case TMsgButtons::YesNoCancel:
        break;
    }
    return TModalResult::Cancel;
  }
  void HideApplicationWindow() override {}
};

}  // namespace

IEngineUi& HeadlessEngineUi() {
  static THeadlessEngineUi ui;
  return ui;
}

}  // namespace tesser
