#pragma once
// IDesktopMessages: the one way the desktop program shows its own messages and asks its own questions.
// The program answers through its message box window; tests answer through a scripted fake
// (desktop/testing/ScriptedMessages.h). Nothing here needs a window system.
//
// ShowMessageBox returns 1 when the box was closed with "&OK" and 2 otherwise (its "&Cancel" or the close
// box). It never raises.
#include <string>

namespace tesser {

enum class TMessageKind { Error = 1, Question = 2 };
enum class TMessageButtons { Ok = 1, OkCancel = 2 };

inline constexpr int kMessageOk = 1;
inline constexpr int kMessageCancel = 2;

class IDesktopMessages {
 public:
  virtual ~IDesktopMessages() = default;
  virtual int ShowMessageBox(TMessageKind kind, const std::string& text, TMessageButtons buttons) = 0;

  int ShowError(const std::string& text, TMessageButtons buttons = TMessageButtons::Ok) {
    return ShowMessageBox(TMessageKind::Error, text, buttons);
  }
  int AskConfirm(const std::string& text, TMessageButtons buttons = TMessageButtons::OkCancel) {
    return ShowMessageBox(TMessageKind::Question, text, buttons);
  }
};

}  // namespace tesser
