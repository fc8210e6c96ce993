/*
 * Paints both pictures on a transparent square with coordinates as fractions of its side, so the
 * proportions hold at different sizes.
 */
#include "engine/ui/LogonArtwork.h"

#include <QPainter>
#include <QPainterPath>

namespace tesser {

namespace {

const QColor kGold(0xC8, 0x9B, 0x2C);
const QColor kSteel(0x3D, 0x5A, 0x80);

QPixmap Blank(int size) {
  QPixmap picture(size, size);
  // A new QPixmap holds undefined pixels until it is filled.
  picture.fill(Qt::transparent);
  return picture;
}

}  // namespace

QPixmap PadlockPicture(int size) {
  QPixmap picture = Blank(size);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  p.setPen(QPen(kSteel, s * 0.09));
  p.setBrush(Qt::NoBrush);
  // Qt counts in sixteenths of a degree, so this is the upper half of the ellipse. It ends at 0.08
  // + 0.26 = 0.34, where the straight legs begin.
  p.drawArc(QRectF(s * 0.27, s * 0.08, s * 0.46, s * 0.52), 0, 180 * 16);
  p.drawLine(QPointF(s * 0.27, s * 0.34), QPointF(s * 0.27, s * 0.46));
  p.drawLine(QPointF(s * 0.73, s * 0.34), QPointF(s * 0.73, s * 0.46));
  p.setPen(Qt::NoPen);
  p.setBrush(kGold);
  // Drawn after the legs, so its top edge at 0.44 covers their ends at 0.46.
  p.drawRoundedRect(QRectF(s * 0.15, s * 0.44, s * 0.70, s * 0.50), s * 0.06, s * 0.06);
  p.setBrush(kSteel);
  p.drawEllipse(QPointF(s * 0.5, s * 0.64), s * 0.07, s * 0.07);
  p.drawRect(QRectF(s * 0.47, s * 0.66, s * 0.06, s * 0.15));
  return picture;
}

QPixmap KeyPicture(int size) {
  QPixmap picture = Blank(size);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  // Moves the origin to the centre and back, so the key turns about its middle and not the corner.
  p.translate(s / 2, s / 2);
  p.rotate(-35);
  p.translate(-s / 2, -s / 2);
  QPainterPath bow;
  bow.addEllipse(QPointF(s * 0.25, s * 0.5), s * 0.18, s * 0.18);
  // The path's default odd-even fill leaves this inner circle open as the hole.
  bow.addEllipse(QPointF(s * 0.25, s * 0.5), s * 0.07, s * 0.07);
  p.setPen(Qt::NoPen);
  p.setBrush(kGold);
  p.drawPath(bow);
  p.drawRect(QRectF(s * 0.40, s * 0.46, s * 0.52, s * 0.08));
  p.drawRect(QRectF(s * 0.72, s * 0.54, s * 0.06, s * 0.12));
  p.drawRect(QRectF(s * 0.84, s * 0.54, s * 0.06, s * 0.16));
  return picture;
}

}  // namespace tesser
