/*
 * Watches a widget's mouse moves through an event filter and reports each new position to the
 * handler. SetMouseMoveHandler() drives Attach() and Detach(), and filtering_ makes repeated calls
 * to either do nothing. The filter returns false throughout, so the widget still receives its
 * events.
 */
#include "engine/ui/QtMouseMoveControl.h"

#include <QMouseEvent>
#include <utility>

namespace tesser {

TQtMouseMoveControl::TQtMouseMoveControl(QWidget& widget) : widget_(&widget) {}

TQtMouseMoveControl::~TQtMouseMoveControl() { Detach(); }

void TQtMouseMoveControl::SetMouseMoveHandler(TMouseMoveEvent handler) {
  handler_ = std::move(handler);
  if (handler_)
    Attach();
  else
    Detach();
}

void TQtMouseMoveControl::Attach() {
  if (filtering_ || widget_ == nullptr) return;
  // Read on the first attach only; a repeat would record the tracking that this filter switched
  // on.
  widget_tracked_ = widget_->hasMouseTracking();
  widget_->setMouseTracking(true);
  widget_->installEventFilter(this);
  filtering_ = true;
}

void TQtMouseMoveControl::Detach() {
  if (!filtering_) return;
  // Cleared before the null check, so the flag is right even when the widget has gone.
  filtering_ = false;
  if (widget_ == nullptr) return;
  widget_->removeEventFilter(this);
  widget_->setMouseTracking(widget_tracked_);
}

bool TQtMouseMoveControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_ && event->type() == QEvent::MouseMove && handler_) {
    const auto* move = static_cast<QMouseEvent*>(event);
    const QPoint p = move->position().toPoint();
    if (last_ == p) return false;
    last_ = p;
    const auto shift = static_cast<TShiftState>(move->modifiers().toInt() | move->buttons().toInt());
    // The handler may replace itself (a random source hooking or unhooking): call a copy.
    const TMouseMoveEvent handler = handler_;
    handler(*this, shift, p.x(), p.y());
  }
  return false;
}

}  // namespace tesser
