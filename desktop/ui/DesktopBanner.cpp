#include "desktop/ui/DesktopBanner.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include "engine/ui/LogonArtwork.h"

namespace tesser {

QLabel* MakeDesktopBanner(QWidget* parent, int width) {
  QPixmap picture(width, kBannerHeight);
  QPainter painter(&picture);
  QLinearGradient band(0, 0, width, 0);
  band.setColorAt(0, QColor(0x12, 0x2a, 0x4a));
  band.setColorAt(1, QColor(0x3a, 0x6e, 0xa5));
  painter.fillRect(picture.rect(), band);
  const int lock = kBannerHeight - 12;
  painter.drawPixmap(8, 6, PadlockPicture(lock));
  QFont font = painter.font();
  font.setBold(true);
  font.setPointSize(14);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(lock + 18, 0, width - lock - 26, kBannerHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("TesserMail"));
  painter.end();
  auto* banner = new QLabel(parent);
  banner->setObjectName(QStringLiteral("Banner"));
  banner->setPixmap(picture);
  banner->setFixedSize(width, kBannerHeight);
  return banner;
}

}  // namespace tesser
