// The queue's Simple MAPI send: the spool file's message parsed and handed to the provider without a
// dialog; its attachments saved under safe names in a folder the queue does not scan.
#include <filesystem>

#include "mail/Email.h"
#include "mail/MapiLibrary.h"
#include "mail/Message.h"
#include "mail/MessageDecoder.h"
#include "platform/PathNames.h"
#include "proxy/server/QueueRouter.h"

namespace tesser {

void TQUERouter::SendByMAPI() {
  try {
    // The spool writer doubled leading dots for SMTP; the provider gets the lines as written.
    std::string text;
    for (const std::string& line : message_)
      text += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
    MemoryStream input(text);
    TmsMessage message;
    TmsMessageDecoder(input).DecodeMessage(message);

    TEmail mail;
    const auto addresses = [](const TmsAddressList& list, std::vector<std::string>& into) {
      for (const TmsMailAddress& address : list)
        if (!address.Address().empty()) into.push_back(address.Address());
    };
    addresses(message.Recipients(), mail.Recipient());
    addresses(message.CC(), mail.CC());
    addresses(message.BCC(), mail.Bcc());
    if (message.Attachments().Count() > 0) {
      const std::string folder = JoinPath(message_folder_, kAttachmentFolder);
      std::filesystem::create_directories(folder);
      for (int i = 0; i < message.Attachments().Count(); ++i)
        mail.Attachment().push_back(message.SaveAttachmentTo(i, folder));
    }
    std::string body;
    for (const std::string& line : message.Body()) body += line + "\r\n";
    mail.SetLongText(body);
    mail.SetSubject(message.Subject());
    // The queue has nobody to ask: a send that needs a dialog fails and the file stays.
    mail.SetShowDialog(false);
    if (!MapiAvailable()) LoadMapiLibrary();
    const MAPI_ULONG result = mail.Send();
    if (result != SUCCESS_SUCCESS) {
      Log(0, "*Exception in Que Router MAPI Send returned " + std::to_string(result) + " for " + current_);
      return;
    }
    std::error_code error;
    std::filesystem::remove(current_, error);
    if (error) Log(0, "*Exception in Que Router " + current_ + ": " + error.message());
  } catch (const std::exception& e) {
    Log(0, std::string("*Exception in Que Router ") + e.what());
  }
}

}  // namespace tesser
