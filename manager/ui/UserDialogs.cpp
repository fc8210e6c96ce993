/*
 * Lays out three modal dialogs and checks their input through the functions of UserDialogModels.
 * The password dialogs close with OK only after the model has accepted the input, and keep the
 * result in an optional for the caller to read after exec. The level dialog has nothing to refuse,
 * so its OK button accepts directly and the caller reads the boxes afterwards.
 */
#include "manager/ui/UserDialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tesser {
namespace {

QLineEdit* PasswordEdit() {
  auto* edit = new QLineEdit;
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

QHBoxLayout* ButtonRow(QPushButton* ok, QPushButton* cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

}  // namespace

TSecurityLevel::TSecurityLevel(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Security Level");
  auto* column = new QVBoxLayout(this);
  // A box, its caption and its element of TLevelChecks share one index, so their order must stay
  // the same in all three.
  for (std::size_t i = 0; i < Checks.size(); ++i) {
    Checks[i] = new QCheckBox(kLevelCheckCaptions[i]);
    column->addWidget(Checks[i]);
  }
  Ok = new QPushButton("&OK");
  Cancel = new QPushButton("Cancel");
  Ok->setDefault(true);
  column->addLayout(ButtonRow(Ok, Cancel));
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSecurityLevel::SetLevelChecks(std::int32_t level) {
  // The tesser:: prefix is needed: without it the name would find this member function, which
  // hides the one in the namespace.
  const TLevelChecks checks = tesser::SetLevelChecks(level);
  for (std::size_t i = 0; i < Checks.size(); ++i) Checks[i]->setChecked(checks[i]);
}

std::int32_t TSecurityLevel::GetLevelFromChecks() const {
  TLevelChecks checks{};
  for (std::size_t i = 0; i < Checks.size(); ++i) checks[i] = Checks[i]->isChecked();
  return tesser::GetLevelFromChecks(checks);
}

TPasswordForm::TPasswordForm(const QString& caption, QWidget* parent) : QDialog(parent) {
  setWindowTitle(caption);
  // Qt::WindowStaysOnTopHint keeps the form above other windows while it waits for an answer.
  setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
  auto* form = new QFormLayout(this);
  NewPass = PasswordEdit();
  ConfirmPass = PasswordEdit();
  form->addRow("New Password", NewPass);
  form->addRow("Confirm Password", ConfirmPass);
  New = new QPushButton("&New");
  Cancel = new QPushButton("Cancel");
  New->setDefault(true);
  form->addRow(ButtonRow(New, Cancel));
  connect(New, &QPushButton::clicked, this, [this] { PassOKClick(); });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPasswordForm::PassOKClick() {
  // The result is stored on each press, so a failed try leaves password_ empty. The form then
  // stays open with the typed text in place, and accept is reached only with a password.
  password_ = AcceptNewPassword(NewPass->text().toStdString(), ConfirmPass->text().toStdString());
  if (!password_) {
    QMessageBox::warning(this, windowTitle(), kNewPasswordsDiffer);
    return;
  }
  accept();
}

TchgPass::TchgPass(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Change Password");
  auto* form = new QFormLayout(this);
  uName = new QLabel;
  OPass = PasswordEdit();
  NPass = PasswordEdit();
  CPass = PasswordEdit();
  form->addRow(uName);
  form->addRow("Old Password", OPass);
  form->addRow("New Password", NPass);
  form->addRow("Confirm", CPass);
  Ok = new QPushButton("OK");
  Cancel = new QPushButton("Cancel");
  Ok->setDefault(true);
  form->addRow(ButtonRow(Ok, Cancel));
  connect(Ok, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The dialog is used again for later users, so the typed passwords and the last accepted change
// must go before each showing. Without the reset, Change would still return the earlier user's
// passwords after a cancel.
void TchgPass::Prepare(const QString& user) {
  uName->setText(user);
  OPass->clear();
  NPass->clear();
  CPass->clear();
  change_.reset();
}

void TchgPass::BitBtn1Click() {
  change_ = AcceptPasswordChange(OPass->text().toStdString(), NPass->text().toStdString(),
                                 CPass->text().toStdString());
  // An empty result means the model refused the input. The three edits keep their text for another
  // try, and the dialog stays open.
  if (!change_) {
    QMessageBox::warning(this, windowTitle(), kChangedPasswordsDiffer);
    return;
  }
  accept();
}

}  // namespace tesser
