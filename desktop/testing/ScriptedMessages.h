#pragma once
// ScriptedMessages: the desktop's message service for tests. It records every message and answers from
// a queue of results; when the queue is empty it answers "&OK" (1).
#include <deque>
#include <string>
#include <vector>

#include "desktop/DesktopMessages.h"

namespace tesser::testing {

class ScriptedMessages : public IDesktopMessages {
 public:
  struct Shown {
    TMessageKind Kind;
    std::string Text;
    TMessageButtons Buttons;
  };

  int ShowMessageBox(TMessageKind kind, const std::string& text, TMessageButtons buttons) override {
    shown.push_back({kind, text, buttons});
    if (answers.empty()) return kMessageOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }

  // The texts shown, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Shown& s : shown) texts.push_back(s.Text);
    return texts;
  }

  std::deque<int> answers;
  std::vector<Shown> shown;
};

}  // namespace tesser::testing
