#pragma once
// The texts of a printed message's header block.
#include <string>

#include "mail/Headers.h"
#include "mail/MailAddress.h"

namespace tesser {

// The name, or the address when the name is empty.
std::string PrintUserLine(const TmsMailAddress& user);
// Name + " [" + address + "]" when both are there, else the address.
std::string PrintSenderText(const TmsMailAddress& sender);
// The names (the address for one without a name) joined by "; ".
std::string PrintRecipientsText(const TmsAddressList& recipients);
// The "Date" header as "dddd d mmmm yyyy hh:nn"; without one (or unreadable) the zero date.
std::string PrintDateText(const TmsHeaders& headers);

}  // namespace tesser
