#pragma once
// Exceptions of the mail library. Texts of the library's own come from its string table (MailStrings.h).
#include "platform/Exception.h"

namespace tesser {

// A message that fails its checks (sender or recipients missing).
TM_DECLARE_EXCEPTION(EMessageError, Exception);
// Mail text the parser cannot read; the parser turns it into its error fallback.
TM_DECLARE_EXCEPTION(EMessageParserError, Exception);
// An invalid character in a base64 or uuencoded line ("Invalid Character").
TM_DECLARE_EXCEPTION(EInOutError, Exception);

}  // namespace tesser
