#pragma once
// TfrmMouseCapture: asks the person to scribble over the form and counts the mouse moves, drawing a small
// circle at each, until a target count is reached. A random source hooked to Control() takes its bits
// from the same moves.
#include <QDialog>
#include <QPixmap>

#include "crypto/MouseCap.h"
#include "engine/ui/LogonController.h"
#include "engine/ui/QtMouseMoveControl.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tesser {

class TfrmMouseCapture : public QDialog {
 public:
  static constexpr int kWidth = 435;
  static constexpr int kHeight = 300;
  static constexpr char kCaption[] = "Now recording random mouse movements...";
  static constexpr char kPrompt[] =
      "Please use the mouse to scribble randomly on this form for a few seconds...";
  static constexpr int kMarkRadius = 3;

  explicit TfrmMouseCapture(QWidget* parent = nullptr);

  // Shows the form modally until `moves` moves were made (Ok), or "&Cancel" or Close ended it.
  TModalOutcome Execute(int moves);
  // Sets the target and empties the counter, the progress bar and the drawing; Execute starts with it.
  void Prepare(int moves);
  // Ends a running Execute as Ok: whoever closes the form has what it waited for.
  void Close();

  // The form's mouse moves; its own handler counts them.
  IMouseMoveControl& Control() { return control_; }

  int Moves() const { return moves_; }
  int Target() const { return target_; }
  QProgressBar& ProgressBar() const { return *progress_; }
  QPushButton& CancelButton() const { return *cancel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormMouseMove(int x, int y);

  TQtMouseMoveControl control_;
  QLabel* prompt_;
  QProgressBar* progress_;
  QPushButton* cancel_;
  QPixmap marks_;  // the circles drawn so far
  int moves_ = 0;
  int target_ = 0;
};

// The capture form that TQORCrypto runs when its random source runs short: each call makes a new
// TfrmMouseCapture, owned by the returned object.
TMouseCaptureFactory QtMouseCaptureFactory(QWidget* parent = nullptr);

}  // namespace tesser
