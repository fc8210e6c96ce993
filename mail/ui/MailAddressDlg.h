#pragma once
// TMailAddressDlg: the modal "Address" form that edits one mail address (name and address), over
// TMailAddressDlgController. It is the address editor TmsMailAddress::Edit shows once
// InstallMailAddressDialog has run.
#include <QDialog>

#include "mail/MailAddress.h"
#include "mail/MailAddressDlgController.h"

class QLineEdit;
class QPushButton;

namespace tesser {

class TMailAddressDlg : public QDialog, public TMailAddressEditor {
 public:
  explicit TMailAddressDlg(QWidget* parent = nullptr);

  void SetAddress(const TmsMailAddress& address) override;
  bool Execute() override;
  const TmsMailAddress& Address() const override { return controller_.Address(); }

  QLineEdit* NameEdit;
  QLineEdit* AddressEdit;
  QPushButton* OKButton;
  QPushButton* CancelButton;

 private:
  void OKButtonClick();

  TMailAddressDlgController controller_;
};

// Makes TmsMailAddress::Edit show a TMailAddressDlg.
void InstallMailAddressDialog();

}  // namespace tesser
