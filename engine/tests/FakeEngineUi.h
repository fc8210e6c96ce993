#pragma once
// A scripted person in front of the engine: answers logon prompts from a queue (cancel once it runs
// dry), answers message boxes with OK, and records everything it was shown.
#include <deque>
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
  void HideApplicationWindow() override { ++hidden; }

  std::deque<TLogonAnswer> answers;
  std::vector<TLogonPrompt> prompts;
  std::vector<Message> messages;
  int hidden = 0;
};

}  // namespace tesser::testing
