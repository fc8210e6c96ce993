#include "proxy/ui/TrayIcon.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace tesser {

TTrayIcon::TTrayIcon(QObject* owner) : QObject(owner), icon_(DefaultIcon()) {
  tray_.setIcon(icon_);
  QObject::connect(&tray_, &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason reason) { Notify(reason); });
}

TTrayIcon::~TTrayIcon() { tray_.hide(); }

void TTrayIcon::SetActive(bool active) {
  active_ = active;
  // An icon without a tip would show an empty balloon: the tip goes with it every time. A status area
  // that comes up later (a desktop still starting) takes the icon then.
  tray_.setToolTip(tool_tip_);
  tray_.setVisible(active);
}

void TTrayIcon::SetIcon(const QIcon& icon) {
  icon_ = icon;
  tray_.setIcon(icon_);
}

void TTrayIcon::ShowMessage(const QString& title, const QString& text) {
  last_message_ = text;
  tray_.showMessage(title, text, QSystemTrayIcon::Warning);
}

void TTrayIcon::SetToolTip(const QString& tip) {
  tool_tip_ = tip.left(kMaxToolTip);
  tray_.setToolTip(tool_tip_);
}

void TTrayIcon::Notify(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      if (OnClick) OnClick();
      break;
    case QSystemTrayIcon::DoubleClick:
      if (OnDblClick) OnDblClick();
      break;
    case QSystemTrayIcon::Context: {
      const QPoint at = QCursor::pos();
      // The menu is ours, not the status area's: it pops up where the person clicked.
      if (popup_menu_ != nullptr) popup_menu_->popup(at);
      if (OnRightClick) OnRightClick(at);
      break;
    }
    default:
      break;
  }
}

QIcon TTrayIcon::DefaultIcon() {
  QIcon icon;
  for (const int size : {16, 22, 32, 48}) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 16.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x4e, 0x9c));
    painter.drawEllipse(QRectF(0.5 * unit, 0.5 * unit, 15 * unit, 15 * unit));
    painter.setBrush(QColor(0xf2, 0xc2, 0x2e));
    // The key: a ring on the left, a shaft with two teeth to the right.
    painter.drawEllipse(QRectF(2.5 * unit, 5 * unit, 6 * unit, 6 * unit));
    painter.drawRect(QRectF(7.5 * unit, 7 * unit, 6 * unit, 2 * unit));
    painter.drawRect(QRectF(10.5 * unit, 9 * unit, 1.5 * unit, 2.5 * unit));
    painter.drawRect(QRectF(12.5 * unit, 9 * unit, 1.5 * unit, 2 * unit));
    painter.setBrush(QColor(0x1f, 0x4e, 0x9c));
    painter.drawEllipse(QRectF(4.5 * unit, 7 * unit, 2 * unit, 2 * unit));
    painter.end();
    icon.addPixmap(picture);
  }
  return icon;
}

}  // namespace tesser
