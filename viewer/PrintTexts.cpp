/*
 * Turns addresses and the date header into the strings of a printed header block, choosing between
 * name and address according to which is empty.
 */
#include "viewer/PrintTexts.h"

#include "mail/MailDate.h"
#include "platform/DateTime.h"

namespace tesser {

std::string PrintUserLine(const TmsMailAddress& user) {
  return user.Name().empty() ? user.Address() : user.Name();
}

std::string PrintSenderText(const TmsMailAddress& sender) {
  if (!sender.Name().empty() && !sender.Address().empty())
    return sender.Name() + " [" + sender.Address() + "]";
  // A sender with a name but no address also ends here and gives an empty text.
  return sender.Address();
}

std::string PrintRecipientsText(const TmsAddressList& recipients) {
  std::string text;
  bool first = true;
  for (const TmsMailAddress& recipient : recipients) {
    // The flag, not the text, decides on the separator, so an entry that adds nothing still keeps
    // its place in the list.
    if (!first) text += "; ";
    first = false;
    text += recipient.Name().empty() ? recipient.Address() : recipient.Name();
  }
  return text;
}

std::string PrintDateText(const TmsHeaders& headers) {
  return FormatDateTime("dddd d mmmm yyyy hh:nn", ParseMailDate(HeaderFieldValue(headers, "Date")).dateTime);
}

}  // namespace tesser
