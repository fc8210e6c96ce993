/*
 * Writes the MIME heads for two kinds of envelope message and for the signature attachment, line
 * by line into a rewrite destination. Both header writers draw a new boundary, write the mail
 * header and a readable text part, open a second part and return the boundary. The caller supplies
 * the content of that part and needs the returned boundary to start further parts or close the
 * message. Time and random numbers come through TEnvelopeSources, where both can be replaced.
 */
#include "proxy/EnvelopeHead.h"

#include <array>

#include "crypto/SystemRandom.h"

namespace tesser {
namespace {

constexpr char kQuote = '"';

std::string Quoted(std::string_view text) { return kQuote + std::string(text) + kQuote; }

// The part heads of both envelopes share their first lines.
void WriteMultipartStart(TRewriteDestination& destination, const std::string& boundary) {
  destination.WriteLine("Mime-Version: 1.0");
  destination.WriteLine("Content-Type: multipart/mixed; boundary=" + Quoted(boundary));
  destination.WriteLine("");
  // Stands before the first delimiter, where MIME readers ignore it; a program that knows no MIME
  // shows it.
  destination.WriteLine("This is a multipart message in MIME format");
  destination.WriteLine("");
}

void WriteTextPart(TRewriteDestination& destination, const std::string& boundary, std::string_view text) {
  destination.WriteLine("--" + boundary);
  destination.WriteLine("Content-Type: text/plain; charset=" + Quoted("us-ascii"));
  destination.WriteLine("Content-Transfer-Encoding: 7bit");
  destination.WriteLine("");
  destination.WriteText(text, false);
  destination.WriteLine("");
}

}  // namespace

// The qualified call is needed: a plain Now() here would find this member and call itself without
// end.
TDateTime TEnvelopeSources::Now() const { return Clock ? Clock() : tesser::Now(); }

// The bound must not be zero. A supplied source is reduced again, so the result stays below the
// bound whatever it returns. Otherwise four system random bytes are joined, highest first: 00 00
// 01 02 make 258, which gives 3 for a bound of 255.
std::uint32_t TEnvelopeSources::Draw(std::uint32_t bound) const {
  if (Random) return Random(bound) % bound;
  std::array<std::uint8_t, 4> bytes{};
  SystemRandomBytes(bytes);
  const std::uint32_t value =
      static_cast<std::uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  return value % bound;
}

// The factors lie in 100..354, 54..308 and 2..6, so the number runs from 10800 to 654192 and fits
// 32 bits. Separate statements fix the order of the draws, which matters to a supplied source. The
// colon keeps the boundaries of the two envelope kinds apart.
std::string NewEnvelopeBoundary(const TEnvelopeSources& sources, bool colon) {
  const std::uint32_t r1 = sources.Draw(255);
  const std::uint32_t r2 = sources.Draw(255);
  const std::uint32_t r3 = sources.Draw(5);
  return std::string(colon ? "QOR-ENVELOPE:" : "QOR-ENVELOPE") +
         std::to_string((r1 + 100) * (r2 + 54) * (r3 + 2));
}

std::string WriteEnvelopeHeader(TRewriteDestination& destination, std::string_view to, std::string_view from,
                                std::string_view text, std::string_view subject,
                                const TEnvelopeSources& sources) {
  const std::string boundary = NewEnvelopeBoundary(sources, false);
  const std::string recipient(to);
  destination.WriteLine("Received: from TesserMail Encryption Engine as QOR ENVELOPE " +
                        FormatDateTime("dd mm yyyy, hh:nn:ss", sources.Now()));
  destination.WriteLine("QOR-ENVELOPE: Version 3.0");
  destination.WriteLine("From: " + std::string(from));
  destination.WriteLine("To: <" + recipient + ">");
  // In list form the given subject is left out and the recipient is named instead.
  destination.WriteLine(destination.ListForm() ? "Subject: Encrypted QOR Envelope for " + recipient
                                               : "Subject: " + std::string(subject));
  destination.WriteLine("MessageID: <QOR-ENVELOPE." + recipient + ">");
  WriteMultipartStart(destination, boundary);
  WriteTextPart(destination, boundary, text);
  destination.WriteLine("--" + boundary);
  destination.WriteLine("Content-Type: application/TesserMail; name=" + Quoted("Message.QOR"));
  destination.WriteLine("Content-Transfer-Encoding: Base64");
  destination.WriteLine("Content-Disposition: attachment; filename=" + Quoted("Message.QOR"));
  destination.WriteLine("");
  return boundary;
}

std::string WriteUnusualEnvelopeHeader(TRewriteDestination& destination, std::string_view to,
                                       std::string_view from, std::string_view text,
                                       const TEnvelopeSources& sources) {
  const std::string boundary = NewEnvelopeBoundary(sources, true);
  const std::string recipient(to);
  destination.WriteLine("Received: TesserMail Unusual Process");
  destination.WriteLine("From: " + std::string(from));
  destination.WriteLine("To: " + Quoted("QOR-ENVELOPE:") + " <" + recipient + ">");
  destination.WriteLine("Subject: TesserMail Envelope not processed for " + recipient);
  destination.WriteLine("MessageID: <QOR-ENVELOPE:." + recipient + ">");
  WriteMultipartStart(destination, boundary);
  WriteTextPart(destination, boundary, text);
  destination.WriteLine("--" + boundary);
  // The second part holds a complete mail message with its own header, declared as 7bit text
  // rather than Base64.
  destination.WriteLine("Content-Type: message/rfc822");
  destination.WriteLine("Content-Transfer-Encoding: 7bit");
  destination.WriteLine("Content-Disposition: inline");
  destination.WriteLine("");
  return boundary;
}

// Only result 3 gives the .qo1 ending and every other result .qo0; without the option the name
// does not show the result.
std::string AuthAttachmentName(bool auth_text_attachment, int auth_result) {
  if (!auth_text_attachment) return "File Signature.txt";
  return auth_result == 3 ? "File Signature.qo1" : "File Signature.qo0";
}

// Begins with the part's head lines, so the caller must have written the delimiter line before it.
void WriteAuthAttachmentPart(TRewriteDestination& destination, std::string_view name,
                             std::string_view auth_report, std::string_view key_report) {
  destination.WriteLine("Content-Type: text/plain; name=" + Quoted(name));
  destination.WriteLine("Content-Transfer-Encoding: 7bit");
  destination.WriteLine("Content-Disposition: attachment; filename=" + Quoted(name));
  destination.WriteLine("");
  destination.WriteText(auth_report, false);
  destination.WriteText(key_report, false);
  destination.WriteLine("");
}

}  // namespace tesser
