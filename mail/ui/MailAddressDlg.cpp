/*
 * Builds the address form and carries text between its two fields and the controller, which holds
 * the address. SetAddress fills the controller first and then shows the texts it prepared. OK
 * takes the opposite path before closing the form, while Cancel closes it without touching the
 * controller.
 */
#include "mail/ui/MailAddressDlg.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tesser {

TMailAddressDlg::TMailAddressDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Address");
  setFixedSize(240, 124);

  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::StyledPanel);
  auto* fields = new QGridLayout(bevel);
  NameEdit = new QLineEdit(bevel);
  AddressEdit = new QLineEdit(bevel);
  fields->addWidget(new QLabel("Name", bevel), 0, 0);
  fields->addWidget(NameEdit, 0, 1);
  fields->addWidget(new QLabel("Address", bevel), 1, 0);
  fields->addWidget(AddressEdit, 1, 1);

  OKButton = new QPushButton("OK", this);
  OKButton->setDefault(true);
  CancelButton = new QPushButton("Cancel", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bevel);
  layout->addLayout(buttons);

  // OK goes through OKButtonClick, because connecting it straight to accept would close the form
  // without copying the fields.
  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TMailAddressDlg::SetAddress(const TmsMailAddress& address) {
  controller_.SetAddress(address);
  NameEdit->setText(QString::fromStdString(controller_.nameText));
  AddressEdit->setText(QString::fromStdString(controller_.addressText));
}

void TMailAddressDlg::OKButtonClick() {
  // The controller works from these two texts, so they must be set before its OKButtonClick runs.
  // accept comes last because it ends the exec call in Execute.
  controller_.nameText = NameEdit->text().toStdString();
  controller_.addressText = AddressEdit->text().toStdString();
  controller_.OKButtonClick();
  accept();
}

// Closing the form with Escape counts as a rejection, so it returns false just as Cancel does.
bool TMailAddressDlg::Execute() { return exec() == QDialog::Accepted; }

void InstallMailAddressDialog() {
  SetAddressEditorFactory([] { return std::make_unique<TMailAddressDlg>(); });
}

}  // namespace tesser
