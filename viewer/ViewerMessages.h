#pragma once
// IViewerMessages: the one way the mail viewer shows its own messages and asks its own questions. The
// program answers through its Qt message box (viewer/ui/ViewerMessageBox.h); tests answer through a
// scripted fake (viewer/testing/ScriptedViewerMessages.h). Nothing here needs a window system.
//
// ShowMessageBox never raises. Closing the box without a button gives Cancel for OK/Cancel, No for
// Yes/No and OK for a box with OK alone.
#include <string>

namespace tesser {

// The title a box gets when its message names none.
inline constexpr const char* kViewerTitle = "Postglass";

enum class TViewerMessageKind { Information, Error, Question };
enum class TViewerButtons { Ok, OkCancel, YesNo };
enum class TViewerAnswer { Ok, Cancel, Yes, No };

class IViewerMessages {
 public:
  virtual ~IViewerMessages() = default;
  // title "" stands for kViewerTitle.
  virtual TViewerAnswer ShowMessageBox(TViewerMessageKind kind, const std::string& title,
                                       const std::string& text, TViewerButtons buttons) = 0;

  // A message with OK.
  void ShowMessage(const std::string& text, const std::string& title = {}) {
    ShowMessageBox(TViewerMessageKind::Information, title, text, TViewerButtons::Ok);
  }
  // A failure with OK.
  void ShowError(const std::string& text, const std::string& title = {}) {
    ShowMessageBox(TViewerMessageKind::Error, title, text, TViewerButtons::Ok);
  }
  // A question with Yes and No: true for Yes.
  bool AskYesNo(const std::string& text, const std::string& title = {}) {
    return ShowMessageBox(TViewerMessageKind::Question, title, text, TViewerButtons::YesNo) ==
           TViewerAnswer::Yes;
  }
  // A message with OK and Cancel: true for OK.
  bool AskOkCancel(const std::string& text, const std::string& title = {},
                   TViewerMessageKind kind = TViewerMessageKind::Information) {
    return ShowMessageBox(kind, title, text, TViewerButtons::OkCancel) == TViewerAnswer::Ok;
  }
};

}  // namespace tesser
