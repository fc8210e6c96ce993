#pragma once
// IMouseMoveControl for a widget: an event filter passes the widget's mouse moves to the handler. The
// filter is installed, with mouse tracking so that moves without a pressed button count, only while a
// handler is set. A move to where the mouse already was (Qt repeats the last position when windows
// appear or go) is not passed on: it is not a move of the person's.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "crypto/TrueRand.h"

namespace tesser {

class TQtMouseMoveControl final : public QObject, public IMouseMoveControl {
 public:
  // The widget may go before this object; the filter then simply ends with it.
  explicit TQtMouseMoveControl(QWidget& widget);
  ~TQtMouseMoveControl() override;

  TMouseMoveEvent MouseMoveHandler() const override { return handler_; }
  void SetMouseMoveHandler(TMouseMoveEvent handler) override;

  QWidget* Widget() const { return widget_; }
  bool IsFiltering() const { return filtering_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Attach();
  void Detach();

  QPointer<QWidget> widget_;
  TMouseMoveEvent handler_;
  bool filtering_ = false;
  bool widget_tracked_ = false;  // the widget's own mouse tracking before the filter
  std::optional<QPoint> last_;
};

}  // namespace tesser
