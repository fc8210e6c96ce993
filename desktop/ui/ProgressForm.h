#pragma once
// TProgressForm: the window that shows what a long operation of the engine is doing. It has no way to
// cancel; the main window's progress handler makes it, updates it and frees it. Nothing here raises.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace tesser {

class TProgressForm final : public QWidget {
 public:
  static constexpr int kWidth = 360;
  static constexpr int kHeight = 130;

  explicit TProgressForm(QWidget* parent = nullptr);

  QLabel& DialogLabel() const { return *dialog_label_; }
  QProgressBar& EncryptProgress() const { return *encrypt_progress_; }

 private:
  QLabel* dialog_label_;
  QProgressBar* encrypt_progress_;
};

}  // namespace tesser
