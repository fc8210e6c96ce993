/*
 * Keeps one QApplication alive for the whole test program and plays the person at modal windows.
 * Static initialisation registers the environment, so gtest makes the application before the first
 * test runs. TModalDriver filters the application's events, notices a modal window being shown and
 * queues Handle with a zero timer, so that the answer comes from inside that window's own exec.
 */
#include "engine/ui/testing/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "platform/testing/TimeScale.h"

namespace tesser::testing {

namespace {

// The QApplication lives from the first test to the last; the test main has pointed HOME and the XDG
// folders away from the user's before it is made.
class TQtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setApplicationName(QStringLiteral("TesserMail"));
  }
  void TearDown() override { app_.reset(); }

 private:
  // QApplication keeps references to the count and the array, so both are members declared before
  // app_ and outlive it.
  int argc_ = 1;
  char name_[16] = "tm_qt_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

// gtest takes ownership of the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace

TModalDriver::TModalDriver() { qApp->installEventFilter(this); }

TModalDriver::~TModalDriver() { qApp->removeEventFilter(this); }

bool TModalDriver::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow() && widget->isModal()) {
      // The dialog may be destroyed before the timer fires; the guarded pointer then reads as
      // null.
      QPointer<QWidget> modal(widget);
      // Acts once the dialog's own event loop runs.
      QTimer::singleShot(0, this, [this, modal] {
        if (modal != nullptr && modal->isVisible()) Handle(*modal);
      });
    }
  }
  // False lets the event go on to the widget; the driver only watches.
  return false;
}

void TModalDriver::Handle(QWidget& modal) {
  if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
    messages_.push_back({box->windowTitle(), box->text()});
    QAbstractButton* button = box->defaultButton();
    // The mnemonic mark is dropped before comparing, so "&No" matches "No".
    for (QAbstractButton* candidate : box->buttons())
      if (!AnswerWith.isEmpty() && candidate->text().remove('&') == AnswerWith) button = candidate;
    if (button == nullptr) button = box->buttons().value(0);
    button->click();
    return;
  }
  // Counted before the handler runs, so a handler reads 1 during the first dialog.
  ++dialogs_;
  if (OnDialog) OnDialog(modal);
}

void WhenIdle(std::function<void()> call) { QTimer::singleShot(0, std::move(call)); }

bool WaitFor(const std::function<bool()>& condition, int timeout_ms) {
  const qint64 bound = Scaled(std::chrono::milliseconds(timeout_ms)).count();
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > bound) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace tesser::testing
