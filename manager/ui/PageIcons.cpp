/*
 * Gives each tool button a picture by asking the desktop's icon theme for a named icon and handing
 * it a drawn one to fall back on. The drawings are small functions that share one painter, whose
 * pen and brush are set up before the button's function is called. Both switches go by the same
 * commands, so a new tool button needs a case in each.
 */
#include "manager/ui/PageIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tesser {
namespace {

using C = TMgrCommand;

// The drawing functions below use fixed coordinates inside this square, so changing the size alone
// would crop the pictures or leave a margin.
constexpr int kSize = 32;
const QColor kInk(0x1d, 0x3f, 0x6e);
const QColor kFill(0xe8, 0xc5, 0x47);

// x is the middle of the figure and y the top of its head; the whole is 20 * scale high and at
// most 16 * scale wide. With x 16, y 5 and scale 1.2 the shoulders end at y 29, still inside the
// picture.
void Person(QPainter& p, qreal x, qreal y, qreal scale) {
  p.drawEllipse(QRectF(x - 4 * scale, y, 8 * scale, 8 * scale));
  QPainterPath body;
  body.moveTo(x - 8 * scale, y + 20 * scale);
  body.cubicTo(x - 8 * scale, y + 9 * scale, x + 8 * scale, y + 9 * scale, x + 8 * scale, y + 20 * scale);
  body.closeSubpath();
  p.drawPath(body);
}

void Key(QPainter& p) {
  p.drawEllipse(QRectF(3, 9, 13, 13));
  p.drawRect(QRectF(15, 13.5, 14, 4));
  p.drawRect(QRectF(23, 17, 3, 5));
  p.drawRect(QRectF(18, 17, 3, 4));
}

void Envelope(QPainter& p) {
  p.drawRect(QRectF(3, 8, 26, 17));
  // The brush stays off when this returns, so a filled shape has to be drawn before this point.
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(16, 18), QPointF(29, 8)}));
}

void Wrench(QPainter& p) {
  QPainterPath head;
  head.addEllipse(QRectF(3, 3, 12, 12));
  QPainterPath jaw;
  jaw.addRect(QRectF(7, 1, 5, 8));
  // Cutting the rectangle out of the circle leaves a notch that is open at the top and reaches
  // down to y 9, the circle's middle.
  p.drawPath(head.subtracted(jaw));
  QPainterPath handle;
  handle.moveTo(12, 10);
  handle.lineTo(29, 27);
  handle.lineTo(26, 30);
  handle.lineTo(9, 13);
  handle.closeSubpath();
  p.drawPath(handle);
}

void Shield(QPainter& p) {
  QPainterPath shield;
  shield.moveTo(16, 2);
  shield.lineTo(28, 7);
  shield.cubicTo(28, 19, 22, 26, 16, 30);
  shield.cubicTo(10, 26, 4, 19, 4, 7);
  shield.closeSubpath();
  p.drawPath(shield);
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(10, 16), QPointF(14, 20), QPointF(22, 11)}));
}

void Document(QPainter& p) {
  p.drawRect(QRectF(6, 3, 20, 26));
  // The lines fall at y 9, 14, 19 and 24, within the sheet that spans y 3 to 29.
  for (int line = 0; line < 4; ++line) p.drawLine(QPointF(10, 9 + line * 5), QPointF(22, 9 + line * 5));
}

void Monitor(QPainter& p) {
  p.drawRect(QRectF(3, 4, 26, 18));
  p.drawRect(QRectF(13, 22, 6, 4));
  p.drawRect(QRectF(8, 26, 16, 2));
}

void Network(QPainter& p) {
  p.drawLine(QPointF(16, 9), QPointF(7, 23));
  p.drawLine(QPointF(16, 9), QPointF(25, 23));
  p.drawLine(QPointF(7, 23), QPointF(25, 23));
  // The circles come after the lines so that their fill covers the line ends.
  for (const QPointF& at : {QPointF(16, 9), QPointF(7, 23), QPointF(25, 23)}) p.drawEllipse(at, 5, 5);
}

}  // namespace

const char* PageIconThemeName(TMgrCommand button) {
  switch (button) {
    case C::UserKeysButton:
      return "dialog-password";
    case C::PeopleButton:
      return "x-office-address-book";
    case C::EmailsoftButton:
      return "internet-mail";
    case C::ToolsButton:
      return "preferences-system";
    case C::TrustButton:
      return "security-high";
    case C::ViewPoliciesButton:
      return "document-properties";
    case C::UserButton:
      return "system-users";
    case C::SystFilesButton:
      return "computer";
    case C::ProxyButton:
      return "network-workgroup";
    default:
      return "";
  }
}

QIcon PageIconFallback(TMgrCommand button) {
  QPixmap picture(kSize, kSize);
  // A new pixmap's content is undefined, so it is cleared before anything is drawn; a command
  // without a case keeps this empty picture.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kInk, 1.6));
  p.setBrush(kFill);
  switch (button) {
    case C::UserKeysButton:
      Key(p);
      break;
    case C::PeopleButton:
      Person(p, 11, 6, 0.9);
      Person(p, 21, 9, 1.0);
      break;
    case C::EmailsoftButton:
      Envelope(p);
      break;
    case C::ToolsButton:
      Wrench(p);
      break;
    case C::TrustButton:
      Shield(p);
      break;
    case C::ViewPoliciesButton:
      Document(p);
      break;
    case C::UserButton:
      Person(p, 16, 5, 1.2);
      break;
    case C::SystFilesButton:
      Monitor(p);
      break;
    case C::ProxyButton:
      Network(p);
      break;
    default:
      break;
  }
  // Painting has to end before the pixmap is passed on, as the painter outlives the return
  // expression otherwise.
  p.end();
  return QIcon(picture);
}

QIcon PageIcon(TMgrCommand button) {
  // The fallback is an argument, so it is drawn on each call, even when the theme has the icon.
  return QIcon::fromTheme(QString::fromUtf8(PageIconThemeName(button)), PageIconFallback(button));
}

}  // namespace tesser
