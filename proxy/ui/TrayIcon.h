#pragma once
// TTrayIcon: the proxy's icon in the desktop's status area, over QSystemTrayIcon. The tip is cut to what
// the status area shows (62 characters); the icon's clicks come out as the three events. Main thread
// only; nothing here fails: without a status area the icon is simply not seen.
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>

class QMenu;

namespace tesser {

class TTrayIcon : public QObject {
 public:
  static constexpr int kMaxToolTip = 62;

  explicit TTrayIcon(QObject* owner = nullptr);
  ~TTrayIcon() override;

  bool Active() const { return active_; }
  void SetActive(bool active);
  // Kept for the forms that set it; a running program has no design time, so it changes nothing.
  bool ShowDesigning() const { return show_designing_; }
  void SetShowDesigning(bool show) { show_designing_ = show; }
  const QIcon& Icon() const { return icon_; }
  void SetIcon(const QIcon& icon);
  const QString& ToolTip() const { return tool_tip_; }
  void SetToolTip(const QString& tip);
  // A warning balloon from the icon (where the status area shows balloons); the last one is kept.
  void ShowMessage(const QString& title, const QString& text);
  const QString& LastMessage() const { return last_message_; }
  QMenu* PopupMenu() const { return popup_menu_; }
  void SetPopupMenu(QMenu* menu) { popup_menu_ = menu; }

  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  std::function<void(QPoint)> OnRightClick;

  // The status area reports a click: a left click, a double click, or a right click (the menu pops up at
  // the cursor first).
  void Notify(QSystemTrayIcon::ActivationReason reason);
  // Whether the desktop has a status area to show the icon in now.
  static bool StatusAreaAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }
  // The picture the suite's icon is drawn from: a key on a blue disc.
  static QIcon DefaultIcon();

 private:
  QSystemTrayIcon tray_;
  QIcon icon_;
  QString tool_tip_;
  QString last_message_;
  QMenu* popup_menu_ = nullptr;
  bool active_ = false;
  bool show_designing_ = false;
};

}  // namespace tesser
