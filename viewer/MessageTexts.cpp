/*
 * Builds the viewer's display texts by plain concatenation. The functions keep no state, and names
 * and addresses go in as given, without escaping.
 */
#include "viewer/MessageTexts.h"

namespace tesser {

std::string NotDecryptedText(const std::string& path) {
  return "The QOR Message file " + path + "\r\n" + " could not be decrypted";
}

std::string NotOpenedText(const std::string& path) { return "Could not open the QOR Message file " + path; }

std::string MessageCaption(const std::string& subject) { return "Message: " + subject; }

std::string SenderText(const TmsMailAddress& sender) {
  return "\"" + sender.Name() + "\" <" + sender.Address() + ">";
}

// With a named Ann at a@x and a nameless b@y the result is "Ann" a@x,b@y, with the quotes around
// Ann kept and no blank after the comma.
std::string RecipientsText(const TmsAddressList& list) {
  std::string text;
  for (const TmsMailAddress& each : list) {
    if (!text.empty()) text += ',';
    text += each.Name().empty() ? each.Address() : "\"" + each.Name() + "\" " + each.Address();
  }
  return text;
}

std::string ReceivedByText(const std::string& address) { return "received by " + address; }

std::string AuthenticationText(const std::string& auth_report, const std::string& key_report) {
  return auth_report + "\r\n" + key_report;
}

std::string BodyTextOf(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Testing the index rather than the text keeps leading empty lines: "" and "a" give CR LF and
    // then "a".
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

}  // namespace tesser
