/*
 * Builds a fixed-size box from an image, a wrapped text and one or two buttons, and turns the way
 * it was closed into a result code. The constructor does all the layout from top to bottom: the
 * text's height decides the box's height, which in turn places the buttons, so those steps must
 * keep their order. ShowMessageBox() puts a new box on the stack for its message and blocks in
 * Run() until the user closes it.
 */
#include "desktop/ui/MsgForm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "desktop/ui/DesktopBanner.h"

namespace tesser {
namespace {

constexpr int kImageSize = 32;
constexpr int kMargin = 12;

}  // namespace

TMsgForm::TMsgForm(TMessageKind kind, const std::string& text, TMessageButtons buttons, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("MsgForm"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  MakeDesktopBanner(this, kWidth)->move(0, 0);

  const int top = kBannerHeight + kMargin;
  error_image_ = new QLabel(this);
  error_image_->setObjectName(QStringLiteral("ErrorImage"));
  qmark_image_ = new QLabel(this);
  qmark_image_->setObjectName(QStringLiteral("QMarkImage"));
  const QStyle* style = QApplication::style();
  error_image_->setPixmap(style->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(kImageSize));
  qmark_image_->setPixmap(style->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(kImageSize));
  // Both images share one place. Qt shows child widgets along with their parent unless they were
  // hidden explicitly, so without hide() both would appear.
  for (QLabel* image : {error_image_, qmark_image_}) {
    image->setGeometry(kMargin, top, kImageSize, kImageSize);
    image->hide();
  }

  msg_label_ = new QLabel(this);
  msg_label_->setObjectName(QStringLiteral("MsgLabel"));
  msg_label_->setWordWrap(true);
  // Plain text keeps a "<" or "&" in a message from being read as markup.
  msg_label_->setTextFormat(Qt::PlainText);
  msg_label_->setText(QString::fromStdString(text));
  const int label_left = kMargin * 2 + kImageSize;
  const int label_width = kWidth - label_left - kMargin;
  // The text gets 380 - 56 - 12 = 312 pixels of width, and its height is never less than the
  // image's 32.
  const int label_height = std::max(kImageSize, msg_label_->heightForWidth(label_width));
  msg_label_->setGeometry(label_left, top, label_width, label_height);

  const int height = top + label_height + kMargin + kButtonHeight + kMargin;
  setFixedSize(kWidth, height);

  ok_ = new QPushButton(QStringLiteral("&OK"), this);
  ok_->setObjectName(QStringLiteral("OkButton"));
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  const int button_top = height - kMargin - kButtonHeight;
  for (QPushButton* button : {ok_, cancel_}) {
    button->resize(kButtonWidth, kButtonHeight);
    button->move(0, button_top);
    button->hide();
  }
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  if (kind == TMessageKind::Error) {
    setWindowTitle(QStringLiteral("Error"));
    error_image_->show();
  } else {
    setWindowTitle(QString());
    qmark_image_->show();
  }
  if (buttons == TMessageButtons::Ok) {
    ok_->move(kWidth / 2 - kButtonWidth / 2, button_top);
    ok_->show();
  } else {
    // With a width of 380, OK covers 109 to 189 and Cancel starts at 192, 3 pixels on.
    ok_->move(kWidth / 2 - kButtonWidth - 1, button_top);
    cancel_->move(kWidth / 2 + 2, button_top);
    ok_->show();
    cancel_->show();
  }
  ok_->setDefault(true);
}

// Escape and the close box end exec() as rejected, so they count as Cancel even when OK is the one
// button shown.
int TMsgForm::Run() { return exec() == QDialog::Accepted ? kMessageOk : kMessageCancel; }

int TMsgFormMessages::ShowMessageBox(TMessageKind kind, const std::string& text, TMessageButtons buttons) {
  TMsgForm box(kind, text, buttons, parent_);
  return box.Run();
}

}  // namespace tesser
