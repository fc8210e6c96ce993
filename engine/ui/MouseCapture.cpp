/*
 * Shows a modal form that counts mouse moves and closes itself once the target is reached. Each
 * move comes from control_ to FormMouseMove, which draws a circle into the marks_ pixmap, repaints
 * that spot, advances the bar and accepts at the target. The circles live in marks_ so that
 * paintEvent can redraw them at any time. Prepare has to set the target before moves are counted.
 * The factory wraps the form as an IMouseCaptureForm.
 */
#include "engine/ui/MouseCapture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "engine/ui/WindowPlacement.h"

namespace tesser {

TfrmMouseCapture::TfrmMouseCapture(QWidget* parent)
    : QDialog(parent),
      control_(*this),
      prompt_(new QLabel(QString::fromUtf8(kPrompt), this)),
      progress_(new QProgressBar(this)),
      cancel_(new QPushButton(QStringLiteral("&Cancel"), this)),
      marks_(kWidth, kHeight) {
  marks_.fill(Qt::transparent);
  setWindowTitle(QString::fromUtf8(kCaption));
  setFixedSize(kWidth, kHeight);
  prompt_->setWordWrap(true);
  prompt_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  progress_->setTextVisible(false);
  cancel_->setDefault(true);
  QObject::connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addStretch();
  layout->addWidget(progress_);
  layout->addLayout(buttons);

  control_.SetMouseMoveHandler(
      [this](IMouseMoveControl&, TShiftState, int x, int y) { FormMouseMove(x, y); });
}

void TfrmMouseCapture::Prepare(int moves) {
  target_ = moves;
  moves_ = 0;
  progress_->setRange(0, moves);
  progress_->setValue(0);
  marks_.fill(Qt::transparent);
  update();
}

TModalOutcome TfrmMouseCapture::Execute(int moves) {
  Prepare(moves);
  return exec() == QDialog::Accepted ? TModalOutcome::Ok : TModalOutcome::Cancel;
}

void TfrmMouseCapture::Close() {
  if (isVisible()) accept();
}

// The inner block ends the painter before the pixmap is used again by paintEvent.
void TfrmMouseCapture::FormMouseMove(int x, int y) {
  {
    QPainter painter(&marks_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawEllipse(
        QRect(QPoint(x - kMarkRadius, y - kMarkRadius), QPoint(x + kMarkRadius, y + kMarkRadius)));
  }
  // The repainted square is one pixel larger on each side than the circle, to cover the pen and
  // antialiased edge: with radius 3 it is 9 pixels wide, from x - 4 to x + 4.
  update(QRect(x - kMarkRadius - 1, y - kMarkRadius - 1, 2 * kMarkRadius + 3, 2 * kMarkRadius + 3));
  ++moves_;
  // QProgressBar ignores values beyond its maximum, so extra moves are held at a full bar.
  progress_->setValue(std::min(moves_, progress_->maximum()));
  if (moves_ >= target_ && isVisible()) accept();
}

void TfrmMouseCapture::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter(this).drawPixmap(0, 0, marks_);
}

void TfrmMouseCapture::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // A new pixmap has undefined content, so it is made transparent first; the old circles then keep
  // their coordinates from the top left corner.
  QPixmap grown(size());
  grown.fill(Qt::transparent);
  if (!marks_.isNull()) QPainter(&grown).drawPixmap(0, 0, marks_);
  marks_ = grown;
}

namespace {

class TQtMouseCaptureForm final : public IMouseCaptureForm {
 public:
  explicit TQtMouseCaptureForm(QWidget* parent) : form_(parent) {}
  IMouseMoveControl& Control() override { return form_.Control(); }
  // The outcome is dropped: a caller of this interface can't tell a cancelled run from a completed
  // one.
  void Execute(int moves) override { form_.Execute(moves); }
  void Close() override { form_.Close(); }

 private:
  TfrmMouseCapture form_;
};

}  // namespace

TMouseCaptureFactory QtMouseCaptureFactory(QWidget* parent) {
  // The factory may outlive the parent. QPointer then turns null and the form is made without a
  // parent.
  QPointer<QWidget> owner(parent);
  return [owner]() -> std::unique_ptr<IMouseCaptureForm> {
    return std::make_unique<TQtMouseCaptureForm>(owner);
  };
}

void TfrmMouseCapture::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnScreen(*this);
}

}  // namespace tesser
