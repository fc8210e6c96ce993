#pragma once
// TMsgForm: the desktop program's message box, for every error and question of its own, and
// TMsgFormMessages, the message service (desktop/DesktopMessages.h) that shows one for each message.
// Buttons stand centred: one alone, or two either side of the middle. Nothing here raises.
#include <QDialog>
#include <string>

#include "desktop/DesktopMessages.h"

class QLabel;
class QPushButton;

namespace tesser {

class TMsgForm final : public QDialog {
 public:
  static constexpr int kWidth = 380;
  static constexpr int kButtonWidth = 80;
  static constexpr int kButtonHeight = 26;

  // Hides both images and both buttons, then shows what kind and buttons ask for, with the text.
  TMsgForm(TMessageKind kind, const std::string& text, TMessageButtons buttons, QWidget* parent = nullptr);

  QLabel& MsgLabel() const { return *msg_label_; }
  QLabel& ErrorImage() const { return *error_image_; }
  QLabel& QMarkImage() const { return *qmark_image_; }
  QPushButton& OkButton() const { return *ok_; }
  QPushButton& CancelButton() const { return *cancel_; }

  // Shows the box modally: 1 (kMessageOk) for "&OK", else 2 (kMessageCancel), also for the close box.
  int Run();

 private:
  QLabel* msg_label_;
  QLabel* error_image_;
  QLabel* qmark_image_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

class TMsgFormMessages final : public IDesktopMessages {
 public:
  // The boxes are centred on parent (none: on the screen).
  explicit TMsgFormMessages(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  int ShowMessageBox(TMessageKind kind, const std::string& text, TMessageButtons buttons) override;

 private:
  QWidget* parent_;
};

}  // namespace tesser
