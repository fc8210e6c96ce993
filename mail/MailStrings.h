#pragma once
// The mail library's string table.
#include <string>

namespace tesser {

enum MailStringId : int {
  SSenderRequired = 57100,
  SRecipientRequired = 57101,
  SMultipartPreamble = 57106,
  SMissingContentType = 57108,
  SNoClosingBoundary = 57109,
  SNoBoundary = 57110,
  SAttachmentDecodeError = 57111,
  SAttachmentNameBlank = 57112,
  SShellExecError = 57113,
  SMapiDllError = 65277,
  SMapiUnavailable = 65278,
};

// The text of an id from 57100 to 57118 or of the two Simple MAPI ids; "" for an id without text.
const char* MailString(int id);

// The text with its one "%d" replaced by value.
std::string FormatMailString(int id, long long value);

}  // namespace tesser
