/*
 * Asks which key shall sign and which address receives the request, and shows the name and ID of
 * the key concerned. CertRequestAsk wraps a form in a callback that fills it, runs it modally and
 * reads the answer, so one form can serve several requests in turn.
 */
#include "manager/ui/CertRequestForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tesser {

TCertRequestForm::TCertRequestForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Digital Key Signature Request");
  auto* column = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  ReqSigner = new QComboBox;
  ReqSigner->setMinimumWidth(280);
  CertName = new QLineEdit;
  // Name and ID are only shown; Answer does not return them.
  CertName->setReadOnly(true);
  KeyRef = new QLineEdit;
  KeyRef->setReadOnly(true);
  SelectEmail = new QComboBox;
  form->addRow("Sign Key using", ReqSigner);
  form->addRow("Name on Key", CertName);
  form->addRow("Key ID", KeyRef);
  form->addRow("Delivered to Email Addrerss", SelectEmail);
  column->addLayout(form);
  auto* buttons = new QHBoxLayout;
  Yes = new QPushButton("&Yes");
  Yes->setDefault(true);
  No = new QPushButton("&No");
  buttons->addStretch();
  buttons->addWidget(Yes);
  buttons->addWidget(No);
  column->addLayout(buttons);
  connect(Yes, &QPushButton::clicked, this, &QDialog::accept);
  connect(No, &QPushButton::clicked, this, &QDialog::reject);
}

void TCertRequestForm::Prepare(const TCertRequestView& view) {
  ReqSigner->clear();
  for (const std::string& signer : view.Signers) ReqSigner->addItem(QString::fromStdString(signer));
  // view.Signer is a position in view.Signers, so the items must be in place before it is applied.
  ReqSigner->setCurrentIndex(view.Signer);
  CertName->setText(QString::fromStdString(view.CertName));
  KeyRef->setText(QString::fromStdString(view.KeyRef));
  SelectEmail->clear();
  for (const std::string& email : view.Emails) SelectEmail->addItem(QString::fromStdString(email));
  // With no addresses nothing is selected, and Answer then gives an empty address.
  SelectEmail->setCurrentIndex(view.Emails.empty() ? -1 : 0);
}

TCertRequestAnswer TCertRequestForm::Answer() const {
  // The answer carries the displayed texts and not their positions, so signers with equal texts
  // cannot be told apart by the caller.
  return {ReqSigner->currentText().toStdString(), SelectEmail->currentText().toStdString()};
}

TAskCertRequest CertRequestAsk(TCertRequestForm& form) {
  // The callback holds a reference, so the form must outlive it. Prepare runs on each call and
  // replaces what an earlier request left.
  return [&form](const TCertRequestView& view) -> std::optional<TCertRequestAnswer> {
    form.Prepare(view);
    if (form.exec() != QDialog::Accepted) return std::nullopt;
    return form.Answer();
  };
}

}  // namespace tesser
