#pragma once
// A scripted person in front of the engine: answers logon prompts and input boxes from queues (cancel
// once one runs dry), answers message boxes with OK, and records everything it was shown.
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

  // Queues the text typed into the next input box; std::nullopt queues a Cancel.
  FakeEngineUi& Type(std::optional<std::string> text) {
    typed.push_back(std::move(text));
    return *this;
  }
  bool PromptText(std::string_view title, std::string_view prompt, bool masked, std::string& value) override {
    text_prompts.push_back({std::string(title), std::string(prompt), masked});
    if (typed.empty() || !typed.front()) {
      if (!typed.empty()) typed.pop_front();
      return false;
    }
    value = *typed.front();
    typed.pop_front();
    return true;
  }

  std::deque<TLogonAnswer> answers;
  std::vector<TLogonPrompt> prompts;
  std::vector<Message> messages;
  int hidden = 0;
  struct TextPrompt {
    std::string Title;
    std::string Prompt;
    bool Masked;
  };
  std::deque<std::optional<std::string>> typed;
  std::vector<TextPrompt> text_prompts;
};

}  // namespace tesser::testing
