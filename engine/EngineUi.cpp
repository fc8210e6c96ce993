/*
 * Gives the engine immediate, fixed answers with nothing on screen, through one shared object that
 * holds no state.
 */
#include "engine/EngineUi.h"

namespace tesser {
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
      // Both sets of buttons include Cancel, so they leave the switch and share the return below
      // it.
      case TMsgButtons::OKCancel:
      case TMsgButtons::YesNoCancel:
        break;
    }
    return TModalResult::Cancel;
  }
  bool AskYesNo(std::string_view, std::string_view) override { return false; }
  TWorkBoxGuard ShowWorkBox(std::string_view, std::string_view) override { return nullptr; }
  std::optional<TNewKeyAnswer> PromptNewKey(const TNewKeyPrompt&) override { return std::nullopt; }
  void HideApplicationWindow() override {}
};

}  // namespace

IEngineUi& HeadlessEngineUi() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers that store it.
  static THeadlessEngineUi ui;
  return ui;
}

}  // namespace tesser
