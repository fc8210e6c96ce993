#pragma once
// The shown message into the user's mail store through Simple MAPI, as a message of its own: the store's
// messages stay as they are.
#include <string>

#include "mail/Message.h"

namespace tesser {

// Saves the message's To, CC and BCC addresses, its subject, the body text and its attachments (copies
// written under their unique safe names into a folder made inside folder, removed again afterwards).
// True when the store took it; false when MAPI is missing or refuses, or a copy cannot be written.
bool MessagetoSaveMAPI(const TmsMessage& message, const std::string& body, const std::string& folder);

}  // namespace tesser
