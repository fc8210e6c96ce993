#pragma once
// TCertRequestForm ("Digital Key Signature Request"): the signing key to use, the key's name and ID, and
// the address the answer goes to; Yes and No. CertRequestAsk makes the form the answer of a
// TCertRequester. Main thread only.
#include <QDialog>

#include "manager/SignatureRequest.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tesser {

class TCertRequestForm : public QDialog {
 public:
  explicit TCertRequestForm(QWidget* parent = nullptr);

  void Prepare(const TCertRequestView& view);
  TCertRequestAnswer Answer() const;

  QComboBox* ReqSigner;
  QLineEdit* CertName;
  QLineEdit* KeyRef;
  QComboBox* SelectEmail;
  QPushButton* Yes;
  QPushButton* No;
};

// Shows the form modally; the choice when it closes with Yes.
TAskCertRequest CertRequestAsk(TCertRequestForm& form);

}  // namespace tesser
