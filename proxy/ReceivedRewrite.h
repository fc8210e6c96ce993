#pragma once
// RewriteReceivedMessage: what a router does with a received message before the mail program gets it.
// An envelope ("Message.QOR" in Base64) is decoded, opened and authenticated by the envelope set and
// rebuilt as the plain message with the authentication report attached; the sender's key lines are
// imported and the policy's notices queued. A message that is no envelope passes without its key lines;
// one whose sender's key asks for it, or that cannot be read, arrives inside an error envelope. Every
// outcome is a complete message; errors are told inside it, never as a protocol error.
//
// One implementation for both forms of destination (RewriteDestination.h): the socket form (POP3 and
// the SMTP gateway) first ends the caller's open progress line with a status word; the list form (IMAP)
// has none, takes the captured literal whole (it carries no end marker) and reports whether it
// decrypted. The decrypted message is SMTP data and is read through the dot rule (mail/DotStuffing.h).
#include <string>
#include <string_view>
#include <vector>

#include "proxy/EnvelopeHead.h"
#include "proxy/EnvelopeHelpers.h"
#include "proxy/EnvelopeSet.h"
#include "proxy/RewriteDestination.h"

namespace tesser {

// The outcomes, each with its status word; Stopped: a peer closed while the engine worked, and
// nothing was written.
enum class TRewriteOutcome {
  Done,
  DeliverEncrypted,
  FormatError,
  ProcessError,
  ProcessException,
  NoEnvelope,
  Stopped
};

// The status word of an outcome ("" for Stopped).
std::string_view RewriteStatusWord(TRewriteOutcome outcome);

struct TRewriteSettings {
  bool AuthTextAttachment = true;  // [WorkStation] QOAUTHTEXT, read per connection
  TDecodeProgress Progress;        // told the decoded bytes while the Base64 block is decoded
  TEnvelopeSources Sources;        // clock and random numbers of stamps, boundaries and notices
};

// The socket form (and any destination). Raises nothing: an exception while the message is decoded,
// opened or rebuilt gives the "Process Exception" error envelope.
TRewriteOutcome RewriteReceivedMessage(TEnvelopeSet& set, TRewriteDestination& destination,
                                       std::string_view message, const TRewriteSettings& settings = {});

// The list form into list (appended): 1 when the message was decrypted, else 0.
int RewriteReceivedMessage(TEnvelopeSet& set, std::vector<std::string>& list, std::string_view message,
                           const TRewriteSettings& settings = {});

}  // namespace tesser
