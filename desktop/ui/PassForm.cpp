/*
 * Asks for a password in a small modal box and returns it, or nothing if the user backs out.
 * Changed() runs after each edit, and also at construction and on show, to make OK or Cancel the
 * default according to whether the box is empty. AskPassword() wraps it all: it sets the title and
 * prompt, runs the dialog and reads the text before the form goes out of scope.
 */
#include "desktop/ui/PassForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "desktop/ui/DesktopBanner.h"

namespace tesser {

TPassForm::TPassForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PassForm"));
  setWindowTitle(QStringLiteral("TesserMail"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  setFixedSize(kWidth, kHeight);
  MakeDesktopBanner(this, kWidth)->move(0, 0);

  pass_label_ = new QLabel(this);
  pass_label_->setObjectName(QStringLiteral("PassLabel"));
  pass_label_->setWordWrap(true);
  pass_label_->setGeometry(12, kBannerHeight + 8, kWidth - 24, 34);

  pass_edit_ = new QLineEdit(this);
  pass_edit_->setObjectName(QStringLiteral("PassEdit"));
  pass_edit_->setEchoMode(QLineEdit::Password);
  pass_edit_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
  pass_edit_->setGeometry(12, kBannerHeight + 46, kWidth - 24, 24);

  ok_ = new QPushButton(QStringLiteral("&OK"), this);
  ok_->setObjectName(QStringLiteral("OkButton"));
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  const int top = kHeight - 36;
  ok_->setGeometry(kWidth / 2 - 80 - 2, top, 80, 26);
  cancel_->setGeometry(kWidth / 2 + 2, top, 80, 26);
  // The default button is chosen by what is typed, never by focus.
  ok_->setAutoDefault(false);
  cancel_->setAutoDefault(false);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(pass_edit_, &QLineEdit::textChanged, this, [this] { Changed(); });
  // No textChanged has fired yet, so the buttons get their empty-box state here.
  Changed();
}

void TPassForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Changed();
  pass_edit_->setFocus();
}

void TPassForm::Changed() {
  // Nothing is trimmed: a single space counts as typed.
  const bool typed = !pass_edit_->text().isEmpty();
  ok_->setEnabled(typed);
  ok_->setDefault(typed);
  cancel_->setDefault(!typed);
}

std::optional<std::string> AskPassword(QWidget* parent, const std::string& caption,
                                       const std::string& prompt) {
  TPassForm form(parent);
  form.setWindowTitle(QString::fromStdString(caption));
  form.PassLabel().setText(QString::fromStdString(prompt));
  // OK is disabled while the box is empty, so cancelling is told apart by nullopt and not by an
  // empty string.
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.PassEdit().text().toStdString();
}

}  // namespace tesser
