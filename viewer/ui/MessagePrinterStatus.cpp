/*
 * Shows the little window that stands on the screen while a message prints, with a picture painted
 * in code, so it needs no image file. The printing side writes the status line through SetStatus
 * and reads Cancel(). The button, Escape and the close box all end in one flag, and no path here
 * closes the window or stops the printing.
 */
#include "viewer/ui/MessagePrinterStatus.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "engine/ui/WindowPlacement.h"

namespace tesser {
namespace {

constexpr int kImageSize = 32;

// A small printer: its body, the paper coming out and the paper waiting on top.
QPixmap PrinterPicture() {
  QPixmap picture(kImageSize, kImageSize);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(60, 60, 60), 1));
  painter.setBrush(Qt::white);
  // The half-pixel coordinates put a 1-wide pen on whole pixels: an edge at 9.5 covers 9 to 10.
  // Later shapes cover earlier ones, so the body, starting at 11.5, hides the foot of this sheet,
  // which ends at 12.5.
  painter.drawRect(QRectF(9.5, 2.5, 13, 10));  // paper waiting
  painter.setBrush(QColor(170, 170, 180));
  painter.drawRoundedRect(QRectF(2.5, 11.5, 27, 12), 2, 2);  // body
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(7.5, 19.5, 17, 10));  // printed paper
  painter.setPen(QPen(QColor(80, 80, 200), 1));
  for (int y : {23, 26}) painter.drawLine(QPointF(10, y + 0.5), QPointF(22, y + 0.5));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(40, 160, 40));
  painter.drawEllipse(QRectF(24, 14, 3, 3));  // power light
  return picture;
}

}  // namespace

TmsMessagePrinterStatus::TmsMessagePrinterStatus(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MessagePrinterStatus"));
  setWindowTitle(QStringLiteral("Printing"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  Image = new QLabel(this);
  Image->setObjectName(QStringLiteral("Image"));
  Image->setPixmap(PrinterPicture());
  Image->setGeometry(16, 16, kImageSize, kImageSize);

  Status = new QLabel(QStringLiteral("Printing..."), this);
  Status->setObjectName(QStringLiteral("Status"));
  Status->setTextFormat(Qt::PlainText);
  Status->setGeometry(64, 16, 200, kImageSize);

  ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
  ButtonCancel->setDefault(true);
  ButtonCancel->setGeometry(102, 60, 80, 26);
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { cancel_ = true; });

  // At this width the button, 80 wide, is in the middle: (284 - 80) / 2 = 102.
  setFixedSize(284, 100);
  CentreOnScreen(*this);
}

void TmsMessagePrinterStatus::SetStatus(const std::string& text) {
  Status->setText(QString::fromStdString(text));
}

// QDialog sends both Escape and the close event here. Without the base call the dialog stays
// visible, and QDialog then ignores the close event.
void TmsMessagePrinterStatus::reject() { cancel_ = true; }

}  // namespace tesser
