#pragma once
// Helpers for tests of the dialogs: the QApplication (made once for the test program, off the screen),
// and a driver that plays the person in front of modal dialogs.
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace tesser::testing {

struct TSeenMessage {
  QString title;
  QString text;
};

// While it lives, watches the modal windows: every message box is recorded and answered with its default
// button (or the one named by AnswerWith), and every other dialog that comes up modally, also the same
// dialog shown again, is handed to OnDialog once its modal event loop runs.
class TModalDriver : public QObject {
 public:
  TModalDriver();
  ~TModalDriver();
  TModalDriver(const TModalDriver&) = delete;
  TModalDriver& operator=(const TModalDriver&) = delete;

  std::function<void(QWidget& dialog)> OnDialog;
  // The text of the button to press in the next message boxes; empty: the default button.
  QString AnswerWith;

  const std::vector<TSeenMessage>& Messages() const { return messages_; }
  int Dialogs() const { return dialogs_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Handle(QWidget& modal);

  std::vector<TSeenMessage> messages_;
  int dialogs_ = 0;
};

// Runs the call once the event loop runs (inside a modal dialog's exec).
void WhenIdle(std::function<void()> call);

// Runs the event loop until the condition holds or the time (ms, times TimeScale()) runs out; returns the
// condition.
bool WaitFor(const std::function<bool()>& condition, int timeout_ms = 120000);

}  // namespace tesser::testing
