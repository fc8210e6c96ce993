#include "desktop/ui/AboutForm.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "desktop/ui/DesktopBanner.h"
#include "engine/ui/LogonArtwork.h"

namespace tesser {

TAboutForm::TAboutForm(const std::string& caption, const std::string& main_caption,
                       const std::string& version, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("AboutForm"));
  setWindowTitle(QString::fromStdString(caption));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  setFixedSize(kWidth, kHeight);
  MakeDesktopBanner(this, kWidth)->move(0, 0);

  constexpr int kProduct = 48;
  auto* product = new QLabel(this);
  product->setObjectName(QStringLiteral("ProductImage"));
  product->setPixmap(KeyPicture(kProduct));
  product->setGeometry(12, kBannerHeight + 12, kProduct, kProduct);

  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName(QStringLiteral("AboutMemo"));
  memo_->setReadOnly(true);
  memo_->clear();
  for (const std::string& line : {main_caption, std::string(), "Version " + version,
                                  std::string("Encrypts, signs, archives and shreds files and folders.")})
    memo_->appendPlainText(QString::fromStdString(line));
  memo_->setGeometry(kProduct + 24, kBannerHeight + 12, kWidth - kProduct - 36, 120);

  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setObjectName(QStringLiteral("OkButton"));
  ok->setGeometry(kWidth / 2 - 40, kHeight - 38, 80, 26);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace tesser
