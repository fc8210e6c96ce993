#pragma once
// What the address edit dialog does, free of any toolkit: the dialog shows NameText and AddressText
// in its two fields, writes the user's typing back into them, and calls OKButtonClick on OK. Cancel
// calls nothing, so the address stays as it was.
#include <string>

#include "mail/MailAddress.h"

namespace tesser {

class TMailAddressDlgController {
 public:
  // Takes a copy of the address and shows its name and address in the fields. A text that is not
  // UTF-8 (Latin-1 from older mail programs) is shown as Latin-1.
  void SetAddress(const TmsMailAddress& address);

  // Copies both fields into the address, each cut to 255 bytes on a UTF-8 character boundary. A field
  // left as it was shown keeps the address's own bytes.
  void OKButtonClick();

  // The dialog's own address; the caller reads it after OK.
  const TmsMailAddress& Address() const { return address_; }

  std::string nameText;     // the "Name" field, UTF-8
  std::string addressText;  // the "Address" field, UTF-8

 private:
  TmsMailAddress address_;
  std::string shownName_;
  std::string shownAddress_;
};

}  // namespace tesser
