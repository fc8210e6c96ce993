#pragma once
// Helpers for tests of the dialogs: the QApplication (made once for the test program, off the screen),
// and a watcher that answers the message boxes a dialog shows.
#include <QString>
#include <functional>
#include <vector>

class QTimer;
class QWidget;

namespace tesser::testing {

struct TSeenMessage {
  QString title;
  QString text;
};

// Answers every message box that becomes the active modal window while it lives, recording it.
class TMessageBoxWatcher {
 public:
  TMessageBoxWatcher();
  ~TMessageBoxWatcher();
  TMessageBoxWatcher(const TMessageBoxWatcher&) = delete;
  TMessageBoxWatcher& operator=(const TMessageBoxWatcher&) = delete;

  const std::vector<TSeenMessage>& Seen() const { return seen_; }
  // Called after a box was recorded and closed.
  std::function<void(const TSeenMessage&)> OnMessage;

 private:
  void Poll();

  std::vector<TSeenMessage> seen_;
  QTimer* timer_;
};

// Runs the call once the event loop is running (inside a modal dialog's exec).
void WhenIdle(std::function<void()> call);

// Waits on the event loop until the condition holds or the time (ms) runs out; returns the condition.
bool WaitFor(const std::function<bool()>& condition, int timeout_ms = 5000);

}  // namespace tesser::testing
