#pragma once
// The heads the proxy writes around mail: the envelope that carries an encrypted message as the
// attachment "Message.QOR", the error envelope that carries a message the proxy could not or must not
// process, and the authentication attachment of a decrypted message. They write through a destination
// (socket or list form) and never raise but for what the clock or the random source raise.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "proxy/RewriteDestination.h"

namespace tesser {

// The clock behind the stamps and the random numbers behind the boundaries; empty members use the
// system's.
struct TEnvelopeSources {
  std::function<TDateTime()> Clock;
  std::function<std::uint32_t(std::uint32_t bound)> Random;  // below bound

  TDateTime Now() const;
  std::uint32_t Draw(std::uint32_t bound) const;
};

// "QOR-ENVELOPE" ("QOR-ENVELOPE:" with colon) + the decimal (r1 + 100) x (r2 + 54) x (r3 + 2), r1 and
// r2 drawn below 255, r3 below 5.
std::string NewEnvelopeBoundary(const TEnvelopeSources& sources, bool colon);

// The envelope head up to the empty line before the Base64 lines of "Message.QOR"; the caller then
// writes those, an empty line and "--" + the boundary. Returns the boundary. The list form's subject
// is always "Encrypted QOR Envelope for " + to.
std::string WriteEnvelopeHeader(TRewriteDestination& destination, std::string_view to, std::string_view from,
                                std::string_view text, std::string_view subject,
                                const TEnvelopeSources& sources = {});

// The error envelope's head (a boundary with colon) up to the empty line before the enclosed message;
// the caller then writes the message, a line end and "--" + the boundary. Returns the boundary.
std::string WriteUnusualEnvelopeHeader(TRewriteDestination& destination, std::string_view to,
                                       std::string_view from, std::string_view text,
                                       const TEnvelopeSources& sources = {});

// The authentication attachment's name: with [WorkStation] QOAUTHTEXT set "File Signature.qo1" for
// the authentication result 3 and "File Signature.qo0" otherwise; with it cleared "File Signature.txt".
std::string AuthAttachmentName(bool auth_text_attachment, int auth_result);

// The attachment part after its boundary line: its three header lines, an empty line, the report, the
// key report and an empty line.
void WriteAuthAttachmentPart(TRewriteDestination& destination, std::string_view name,
                             std::string_view auth_report, std::string_view key_report);

}  // namespace tesser
