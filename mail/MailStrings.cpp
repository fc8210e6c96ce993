/*
 * Turns numeric ids into the library's English texts. The lookup returns string literals, so the
 * pointer stays valid for the whole run and must not be freed. The formatting function copies such
 * a text and puts one number into it.
 */
#include "mail/MailStrings.h"

#include <string_view>

namespace tesser {

const char* MailString(int id) {
  switch (id) {
    case SSenderRequired:
      return "The address of sender is required";
    case SRecipientRequired:
      return "At least one Recipient, CC or BCC must be entered";
    case SMultipartPreamble:
      return "This is a multipart message in MIME format";
    case SMissingContentType:
      return "Missing required field: Content-Type";
    case SNoClosingBoundary:
      return "Cannot find closing boundary";
    case SNoBoundary:
      return "Cannot find boundary";
    case SAttachmentDecodeError:
      return "Error decoding the attachment";
    case SAttachmentNameBlank:
      return "Unable to execute attachment #%d\nbecause file name is blank";
    case SShellExecError:
      return "Error executing ShellExec.  Error code %d";
    case SMapiDllError:
      return "GetProcAddress for MAPI DLL function(s) failed";
    case SMapiUnavailable:
      return "MAPI services are not available on this system";
    default:
      return "";
  }
}

// The number is put in by search and replace, not by printf. A text without "%d" comes back
// unchanged, and an unknown id gives "". Id 57113 with value 2 ends in "Error code 2".
std::string FormatMailString(int id, long long value) {
  std::string text = MailString(id);
  const std::size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
  return text;
}

}  // namespace tesser
