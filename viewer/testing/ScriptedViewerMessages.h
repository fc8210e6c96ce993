#pragma once
// ScriptedViewerMessages: the viewer's message service for tests. It records every box and answers from
// a queue; when the queue is empty it answers with the box's first button (OK or Yes).
#include <deque>
#include <string>
#include <vector>

#include "viewer/ViewerMessages.h"

namespace tesser::testing {

class ScriptedViewerMessages : public IViewerMessages {
 public:
  struct Shown {
    TViewerMessageKind Kind;
    std::string Title;
    std::string Text;
    TViewerButtons Buttons;
  };

  TViewerAnswer ShowMessageBox(TViewerMessageKind kind, const std::string& title, const std::string& text,
                               TViewerButtons buttons) override {
    shown.push_back({kind, title, text, buttons});
    if (answers.empty()) return buttons == TViewerButtons::YesNo ? TViewerAnswer::Yes : TViewerAnswer::Ok;
    const TViewerAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  // The texts shown, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Shown& s : shown) texts.push_back(s.Text);
    return texts;
  }

  std::deque<TViewerAnswer> answers;
  std::vector<Shown> shown;
};

}  // namespace tesser::testing
