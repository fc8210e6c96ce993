#pragma once
// The texts the viewer's window shows for a message it opened, and its messages about message files.
#include <string>
#include <vector>

#include "mail/MailAddress.h"

namespace tesser {

inline constexpr char kNoApplicationText[] =
    "No application is associated with the attachment.  Try saving the file and opening with the "
    "appropriate application.";
inline constexpr char kMapiSaveFailedText[] = "Unable to Save MAPI Message";
inline constexpr char kUnknownDateText[] = "Unknown";

// "The QOR Message file " + path + CR LF + " could not be decrypted".
std::string NotDecryptedText(const std::string& path);
// "Could not open the QOR Message file " + path.
std::string NotOpenedText(const std::string& path);

// "Message: " + subject.
std::string MessageCaption(const std::string& subject);
// dq + name + dq + " <" + address + ">", the quotes also without a name.
std::string SenderText(const TmsMailAddress& sender);
// Each recipient as dq + name + dq + " " + address, or the address alone without a name; joined by ",".
std::string RecipientsText(const TmsAddressList& list);
// "received by " + address.
std::string ReceivedByText(const std::string& address);
// The envelope's report and the engine's key report joined by CR LF.
std::string AuthenticationText(const std::string& auth_report, const std::string& key_report);

// The body lines as one text, joined by CR LF.
std::string BodyTextOf(const std::vector<std::string>& lines);

}  // namespace tesser
