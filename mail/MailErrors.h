#pragma once
// Exceptions of the mail library. Texts of the library's own come from its string table (MailStrings.h).
#include "platform/Exception.h"

namespace tesser {

// A message that fails its checks (sender or recipients missing).
TM_DECLARE_EXCEPTION(EMessageError, Exception);
// Mail text the parser cannot read; the parser turns it into its error fallback.
TM_DECLARE_EXCEPTION(EMessageParserError, Exception);
// Mail text larger than the parser was allowed to read; nothing of it was read.
TM_DECLARE_EXCEPTION(EMessageTooLarge, Exception);
// An invalid character in a base64 or uuencoded line ("Invalid Character").
TM_DECLARE_EXCEPTION(EInOutError, Exception);
// A Simple MAPI provider without one of the ten calls (65277).
TM_DECLARE_EXCEPTION(EMAPIdllerror, Exception);
// Simple MAPI used where none is available (65278).
TM_DECLARE_EXCEPTION(EMAPIunavailable, Exception);

}  // namespace tesser
