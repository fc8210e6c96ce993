#pragma once
// The key header lines of outgoing mail: the sender's public key as "KELD-QOR-" header lines at the head
// of a message, so that every recipient's proxy learns the key (it reads them back with
// TTesserCrypto::ImportKeyBlock). TEnvelopeSet::AppendSenderKeyHeaders writes them for the user's own
// key; the lines themselves are made here from the key record.
#include <string>
#include <string_view>
#include <vector>

#include "engine/CryptoCom.h"
#include "engine/KeyTables.h"

namespace tesser {

// Written instead of the key lines when the user has no own key for the address.
inline constexpr char kNoPrivateKeyLine[] = "X-TESSERMAIL: No Private Key for ";
// Asks the recipient's proxy for a receipt once it has decrypted the message.
inline constexpr char kDecryptNotifyLine[] = "KELD-QOR-DECRYPTNOTIFY: ";

// The lines of an own key record whose block 1 opened to the split letters, in order, each without its
// CR LF: PKYN, PKYA (only with aliases, at most 401 characters), PKYE, PKYR, the letter lines, VERS,
// XID1, XID2 and XDSA (only with a signature), and the decrypt-notify line when asked for. The control's
// build writes no blank after the PKY3 and PKY4 tags.
std::vector<std::string> SenderKeyHeaderLines(const TKeyRecord& record, std::string_view low,
                                              std::string_view high, bool decrypt_notify,
                                              TEngineBuild build = TEngineBuild::Standard);

}  // namespace tesser
