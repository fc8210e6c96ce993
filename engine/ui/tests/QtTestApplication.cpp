/*
 * Gives the test program its one QApplication and answers message boxes by polling for them. The
 * polling works because a modal box runs its own event loop, in which the watcher's timer still
 * fires.
 */
#include "engine/ui/tests/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <memory>

namespace tesser::testing {

namespace {

// The QApplication lives from the first test to the last; the test main has pointed HOME and the XDG
// folders away from the user's before it is made.
class TQtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QApplication reads the variable when it is made, so it is set first; a platform already
    // chosen is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setApplicationName(QStringLiteral("TesserMail"));
  }
  void TearDown() override { app_.reset(); }

 private:
  // QApplication refers to argc and argv as long as it lives, so they are members declared before
  // it.
  int argc_ = 1;
  char name_[16] = "engine_ui_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

// Google Test takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace

TMessageBoxWatcher::TMessageBoxWatcher() : timer_(new QTimer) {
  QObject::connect(timer_, &QTimer::timeout, [this] { Poll(); });
  timer_->start(5);
}

TMessageBoxWatcher::~TMessageBoxWatcher() { delete timer_; }

void TMessageBoxWatcher::Poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr || !box->isVisible()) return;
  // Title and text are copied before the click closes the box.
  const TSeenMessage seen{box->windowTitle(), box->text()};
  seen_.push_back(seen);
  QAbstractButton* button = box->defaultButton();
  if (button == nullptr) button = box->buttons().value(0);
  if (button != nullptr)
    button->click();
  else
    box->reject();
  if (OnMessage) OnMessage(seen);
}

void WhenIdle(std::function<void()> call) { QTimer::singleShot(0, std::move(call)); }

bool WaitFor(const std::function<bool()>& condition, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  // A condition that already holds returns true without running events.
  while (!condition()) {
    if (clock.elapsed() > timeout_ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace tesser::testing
