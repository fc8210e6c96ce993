#include "mail/MailErrors.h"
#include "mail/Message.h"

namespace tesser {

// The MIME reader and writer are not part of the library yet.
void TmsMessage::SaveToStream(Stream&) { throw EMessageError("Saving messages is not available"); }
void TmsMessage::LoadFromStream(Stream&) { throw EMessageError("Loading messages is not available"); }

}  // namespace tesser
