/*
 * Carries each prompt from a router thread to the main thread and brings the answer back. Every
 * method wraps the same call on target_ in a lambda and hands it to Synchronize. The lambdas may
 * capture locals and parameters by reference because Synchronize returns only once the work is
 * done or will not run. Results are set to the fallback answer beforehand, so they stand when the
 * work was not run.
 */
#include "proxy/server/MainThreadEngineUi.h"

#include <string>

namespace tesser {
namespace {

// A please-wait window shown on the main thread and hidden there again.
class MainThreadWorkBox : public IWorkBox {
 public:
  MainThreadWorkBox(IMainThread& main_thread, TWorkBoxGuard box) : main_(main_thread), box_(std::move(box)) {}
  ~MainThreadWorkBox() override {
    // Hidden on the main thread; should that have stopped, the box goes with this object.
    main_.Synchronize([this] { box_.reset(); });
  }

 private:
  // Held by reference, so the main thread object must outlive every box handed out.
  IMainThread& main_;
  TWorkBoxGuard box_;
};

}  // namespace

TLogonAnswer MainThreadEngineUi::PromptLogon(const TLogonPrompt& prompt) {
  TLogonAnswer answer;
  if (!main_.Synchronize([&] { answer = target_.PromptLogon(prompt); })) return {};
  return answer;
}

TModalResult MainThreadEngineUi::MessageBox(std::string_view text, std::string_view title, TMsgButtons buttons) {
  // The headless answer is fetched first and overwritten only if the real window was shown.
  TModalResult result = HeadlessEngineUi().MessageBox(text, title, buttons);
  main_.Synchronize([&] { result = target_.MessageBox(text, title, buttons); });
  return result;
}

bool MainThreadEngineUi::AskYesNo(std::string_view text, std::string_view title) {
  bool yes = false;
  main_.Synchronize([&] { yes = target_.AskYesNo(text, title); });
  return yes;
}

TWorkBoxGuard MainThreadEngineUi::ShowWorkBox(std::string_view caption, std::string_view text) {
  TWorkBoxGuard box;
  // Without a box there is nothing to hide later, so no wrapper is made.
  if (!main_.Synchronize([&] { box = target_.ShowWorkBox(caption, text); }) || !box) return nullptr;
  // The wrapper lets the caller drop the box on its own thread while the window is still closed on
  // the main thread.
  return std::make_unique<MainThreadWorkBox>(main_, std::move(box));
}

std::optional<TNewKeyAnswer> MainThreadEngineUi::PromptNewKey(const TNewKeyPrompt& prompt) {
  std::optional<TNewKeyAnswer> answer;
  main_.Synchronize([&] { answer = target_.PromptNewKey(prompt); });
  return answer;
}

void MainThreadEngineUi::HideApplicationWindow() {
  main_.Synchronize([&] { target_.HideApplicationWindow(); });
}

bool MainThreadEngineUi::PromptText(std::string_view title, std::string_view prompt, bool masked,
                                    std::string& value) {
  bool ok = false;
  // The prompt edits a copy, so the caller's value stays as it was on cancel or when the prompt
  // never ran.
  std::string typed = value;
  main_.Synchronize([&] { ok = target_.PromptText(title, prompt, masked, typed); });
  if (ok) value = std::move(typed);
  return ok;
}

}  // namespace tesser
