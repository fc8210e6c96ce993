/*
 * Reads a message when the socket becomes readable, queues hand-overs and runs them one by one
 * from timers. Both SetHandler and Readable call Deliver, so it does not matter whether the
 * handler or the command comes first.
 */
#include "desktop/ui/InstanceListener.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

namespace tesser {
namespace {

// How often a command waiting behind a modal dialog looks again.
constexpr int kModalRetryMs = 250;

}  // namespace

TInstanceListener::TInstanceListener(NamedInstance& instance, QObject* parent)
    : QObject(parent),
      instance_(instance),
      notifier_(new QSocketNotifier(instance.Fd(), QSocketNotifier::Read, this)) {
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Readable(); });
}

void TInstanceListener::SetHandler(THandler handler) {
  handler_ = std::move(handler);
  Deliver();
}

void TInstanceListener::Hold(bool held) { notifier_->setEnabled(!held); }

void TInstanceListener::Readable() {
  auto message = instance_.ReadMessage();
  if (!message) return;
  if (message->kind == InstanceMessage::Kind::Quit && OnQuit)
    QTimer::singleShot(0, this, [this] { OnQuit(); });
  if (message->kind != InstanceMessage::Kind::HandOver) return;
  queue_.push_back({std::move(message->argv), std::move(message->folder)});
  Deliver();
}

// delivering_ means a timer is pending, so repeated calls never start a second one. Behind a modal
// dialog it is set again and the check repeats every 250 ms.
void TInstanceListener::Deliver() {
  if (!handler_ || queue_.empty() || delivering_) return;
  delivering_ = true;
  QTimer::singleShot(0, this, [this] {
    delivering_ = false;
    if (QApplication::activeModalWidget() != nullptr) {
      delivering_ = true;
      QTimer::singleShot(kModalRetryMs, this, [this] {
        delivering_ = false;
        Deliver();
      });
      return;
    }
    if (queue_.empty()) return;
    // Taken off the queue before the call, because the handler may run its own event loop, in
    // which Deliver can fire again and must find the next command.
    const TCommand command = std::move(queue_.front());
    queue_.pop_front();
    handler_(command.argv, command.folder);
    Deliver();
  });
}

}  // namespace tesser
