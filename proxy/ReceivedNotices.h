#pragma once
// The notices that a decrypted message sets off, as the policy asks for them: the receipt to its
// sender, the key notices when it brought a new key, and the warnings when it did not authenticate.
// Each is a notification spool file (proxy/Notification.h).
#include <functional>
#include <string>

#include "proxy/EnvelopeHead.h"
#include "proxy/EnvelopeSet.h"

namespace tesser {

// What the rewrite found in the received message.
struct TReceivedMessageFacts {
  std::string From;            // the From (else Reply-To) header text
  std::string To;              // the To header text
  std::string Sender;          // the address in From
  std::string Recipient;       // the address in To
  std::string Subject;         // at most 80 characters; "<no subject>" when there was none
  bool DecryptNotify = false;  // the sender asked for a receipt ("KELD-QOR-DECRYPTNOTIFY")
};

// Queues the notices of a message the set opened, after its key lines were imported (the engine's
// new-key fields say what the import found), with the engine's current policy. A notice that cannot
// be written is told to log; none raises.
void QueueReceivedNotices(TEnvelopeSet& set, const TReceivedMessageFacts& facts,
                          const TEnvelopeSources& sources,
                          const std::function<void(const std::string&)>& log);

}  // namespace tesser
