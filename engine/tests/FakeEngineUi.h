#pragma once
// A scripted person in front of the engine: answers logon prompts, Yes/No questions and new-key dialogs
// from queues (cancel, No and cancel once they run dry), answers message boxes with OK, and records
// everything it was shown.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineUi.h"

namespace tesser::testing {

class FakeEngineUi : public IEngineUi {
 public:
  struct Message {
    std::string Text;
    std::string Title;
    TMsgButtons Buttons;
  };
  struct WorkBox {
    std::string Caption;
    std::string Text;
    bool Hidden = false;
  };

  // Queues an OK with this user and password.
  FakeEngineUi& Answer(std::string user, std::string password) {
    answers.push_back({true, std::move(user), std::move(password)});
    return *this;
  }

  TLogonAnswer PromptLogon(const TLogonPrompt& prompt) override {
    prompts.push_back(prompt);
    if (answers.empty()) return {};
    TLogonAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  TModalResult MessageBox(std::string_view text, std::string_view title, TMsgButtons buttons) override {
    messages.push_back({std::string(text), std::string(title), buttons});
    return TModalResult::OK;
  }
  // Questions land among the messages, with Yes/No buttons.
  bool AskYesNo(std::string_view text, std::string_view title) override {
    messages.push_back({std::string(text), std::string(title), TMsgButtons::YesNo});
    if (yes_no_answers.empty()) return false;
    const bool yes = yes_no_answers.front();
    yes_no_answers.pop_front();
    return yes;
  }
  TWorkBoxGuard ShowWorkBox(std::string_view caption, std::string_view text) override {
    work_boxes.push_back({std::string(caption), std::string(text)});
    return std::make_unique<Guard>(*this, work_boxes.size() - 1);
  }
  std::optional<TNewKeyAnswer> PromptNewKey(const TNewKeyPrompt& prompt) override {
    new_key_prompts.push_back(prompt);
    if (new_key_answers.empty()) return std::nullopt;
    std::optional<TNewKeyAnswer> answer = new_key_answers.front();
    new_key_answers.pop_front();
    return answer;
  }
  void HideApplicationWindow() override { ++hidden; }

  // The boxes showing now.
  int OpenWorkBoxes() const {
    int open = 0;
    for (const WorkBox& box : work_boxes) open += box.Hidden ? 0 : 1;
    return open;
  }

  std::deque<TLogonAnswer> answers;
  std::vector<TLogonPrompt> prompts;
  std::vector<Message> messages;
  std::deque<bool> yes_no_answers;
  std::vector<WorkBox> work_boxes;
  std::deque<std::optional<TNewKeyAnswer>> new_key_answers;
  std::vector<TNewKeyPrompt> new_key_prompts;
  int hidden = 0;

 private:
  class Guard : public IWorkBox {
   public:
    Guard(FakeEngineUi& ui, std::size_t index) : ui_(ui), index_(index) {}
    ~Guard() override { ui_.work_boxes[index_].Hidden = true; }

   private:
    FakeEngineUi& ui_;
    std::size_t index_;
  };
};

}  // namespace tesser::testing
