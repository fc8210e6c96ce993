#include "mail/MailAddressDlgController.h"

#include "mail/MailText.h"

namespace tesser {

void TMailAddressDlgController::SetAddress(const TmsMailAddress& address) {
  address_.Assign(address);
  nameText = address_.Name();
  addressText = address_.Address();
}

void TMailAddressDlgController::OKButtonClick() {
  address_.SetName(CutToFieldUtf8(nameText));
  address_.SetAddress(CutToFieldUtf8(addressText));
}

}  // namespace tesser
