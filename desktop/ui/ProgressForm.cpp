/*
 * Sets up a small window with a line of text and a bar from 0 to 100, which its owner updates
 * through the accessors.
 */
#include "desktop/ui/ProgressForm.h"

#include <QLabel>
#include <QProgressBar>

#include "desktop/ui/DesktopBanner.h"

namespace tesser {

// CustomizeWindowHint drops the default title bar buttons and WindowTitleHint brings back the
// title alone, so there is no close button to press during the work.
TProgressForm::TProgressForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("ProgressForm"));
  setWindowTitle(QStringLiteral("TesserMail Progress"));
  setCursor(Qt::WaitCursor);
  setFixedSize(kWidth, kHeight);
  MakeDesktopBanner(this, kWidth)->move(0, 0);

  dialog_label_ = new QLabel(this);
  dialog_label_->setObjectName(QStringLiteral("DialogLabel"));
  dialog_label_->setGeometry(12, kBannerHeight + 10, kWidth - 24, 22);

  encrypt_progress_ = new QProgressBar(this);
  encrypt_progress_->setObjectName(QStringLiteral("EncryptProgress"));
  encrypt_progress_->setRange(0, 100);
  encrypt_progress_->setValue(0);
  encrypt_progress_->setGeometry(12, kBannerHeight + 40, kWidth - 24, 22);
}

}  // namespace tesser
