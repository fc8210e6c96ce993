/*
 * Turns a message into mail text. The constructor prepares the body lines once; EncodeMessage then
 * writes the headers and picks one body writer by the message's encoding and content type.
 * WriteHeaders leaves the header block open, so the chosen writer adds its own type lines, if it
 * has some, and the empty line that ends the block. Output gathers in pending_ and reaches the
 * target in blocks. Attachment names such as "_htmbody.htm" or a leading "_alt." decide whether an
 * item is written as a body, an alternative or a named file.
 */
#include "mail/MessageEncoder.h"

#include <algorithm>
#include <random>
#include <span>

#include "mail/Base64.h"
#include "mail/MailStrings.h"
#include "mail/MailText.h"
#include "mail/Message.h"
#include "mail/QuotedPrintable.h"
#include "mail/UUCode.h"

namespace tesser {
namespace {

// A multiple of three bytes, so padding can occur only in the last line of an attachment.
constexpr std::size_t kBase64Chunk = 57;  // 76 characters a line
constexpr std::size_t kUUChunk = 45;      // 61 characters a line
constexpr std::size_t kFlushSize = 64 * 1024;

// Each thread seeds its own generator on first use, so no lock is needed. The distribution
// includes both ends, hence bound - 1; bound must be at least 1, as 0 would wrap to the largest
// unsigned value.
unsigned SystemRandom(unsigned bound) {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<unsigned>(0, bound - 1)(generator);
}

// Names, addresses and the subject come from people and from received mail: a line break or NUL in
// them must not start a header line of its own.
std::string OneLine(std::string_view text) {
  std::string line(text);
  // Replaces character by character, so the length stays the same: a CR LF pair becomes two
  // spaces.
  for (char& c : line)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return line;
}

// A name holding "." or "," is quoted, unless it already holds a double quote; a bare comma would
// split the address when it is read back.
std::string QuotedName(std::string_view name) {
  std::string line = OneLine(name);
  if (line.find_first_of(".,") != std::string::npos && line.find('"') == std::string::npos)
    line = "\"" + line + "\"";
  return line;
}

std::string AddressText(const TmsMailAddress& address) {
  return QuotedName(address.Name()) + " <" + OneLine(address.Address()) + ">";
}

std::string_view NamePart(const TmsAttItem& item) { return FileNamePart(item.FileName()); }

bool IsAlternativePart(const TmsAttItem& item) { return StartsWithText(NamePart(item), "_alt."); }

// Only the item's side is lowered, so name must be given in lower case.
bool IsNamed(const TmsAttItem& item, std::string_view name) { return LowerCase(NamePart(item)) == name; }

// The quoted-printable lines of a text; its line ends become CR LF first, so that LF-only text keeps
// its empty lines.
std::vector<std::string> EncodeQP(std::string_view text) {
  std::string canonical;
  canonical.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      canonical += "\r\n";
      // A CR LF pair is one line end; without this skip its LF would add a second one. A lone CR
      // counts as a line end too.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      canonical += "\r\n";
    } else {
      canonical.push_back(c);
    }
  }
  MemoryStream stream(canonical);
  std::vector<std::string> lines;
  TQuotedPrintable(stream, lines).Encode();
  return lines;
}

// The last line gets a CR LF as well; no lines give an empty text.
std::string LinesToText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string DataText(const TmsAttItem& item) { return item.Data().ToString(); }

}  // namespace

TmsMessageEncoder::TmsMessageEncoder(TmsMessage& message) : message_(message), random_(SystemRandom) {
  for (std::string& line : message_.Body()) {
    if (line == ".") line = "..";
    if (line.size() >= 256) longLines_ = true;
  }
  // One long line switches the whole body to quoted-printable. lines_ is a snapshot: later changes
  // to the message's body do not reach it.
  if (message_.CharSet() == csISO8859 || longLines_)
    lines_ = EncodeQP(LinesToText(message_.Body()));
  else
    lines_ = message_.Body();
}

std::string TmsMessageEncoder::MakeBoundary() {
  std::string boundary;
  // The remainder keeps the digit in range even when a caller's random source ignores the bound:
  // 12 gives 3.
  for (int i = 0; i < 8; ++i) boundary.push_back(static_cast<char>('0' + random_(9) % 9));
  return boundary;
}

void TmsMessageEncoder::WriteLine(std::string_view line) {
  pending_.append(line);
  pending_.append("\r\n");
  if (pending_.size() >= kFlushSize) Flush();
}

// Needs target_, which EncodeMessage sets before the first line is written.
void TmsMessageEncoder::Flush() {
  target_->WriteBuffer(pending_.data(), pending_.size());
  pending_.clear();
}

// The empty line does double duty: after part data it is the line end that belongs to the
// separator, and after header lines it ends their block.
void TmsMessageEncoder::WriteSeparator(std::string_view boundary) {
  WriteLine("");
  WriteLine("--" + std::string(boundary));
}

void TmsMessageEncoder::EncodeMessage(Stream& target) {
  target_ = &target;
  target.SetPosition(0);
  WriteHeaders();
  const TmsAttList& attachments = message_.Attachments();
  if (message_.Encoding() == meUU) {
    WriteUUBody();
  } else {
    const std::string type = message_.ContentType();
    if (type == "multipart/mixed") {
      WriteMultipartBody(false);
    } else if (type == "multipart/alternative") {
      WriteMultipartBody(true);
    } else if (type == "text/plain") {
      if (attachments.Count() > 0)
        WriteSingleAttachmentBody();
      else
        WritePlainBody();
    } else if (type == "text/html" || type == "text/rtf") {
      // A lone "_htmbody.htm" or "_rtfbody.rtf" holds the body itself.
      if (message_.Body().empty() && attachments.Count() == 1)
        WriteSingleAttachmentBody();
      else
        WriteHtmlRtfBody();
    } else {
      WriteSingleAttachmentBody();
    }
  }
  // Must come before the cut: Position does not count text still in pending_, so the tail of the
  // message would be lost.
  Flush();
  target.SetSize(target.Position());
}

void TmsMessageEncoder::WriteHeaders() {
  const TmsMailAddress& sender = message_.Sender();
  WriteLine("From:     " + AddressText(sender));
  WriteAddressLines("To", message_.Recipients());
  WriteAddressLines("CC", message_.CC());
  if (message_.ReturnReceipt()) WriteLine("Return-Receipt-To: <" + OneLine(sender.Address()) + ">");
  if (message_.Priority() == ptLow) WriteLine("X-Priority: 5");
  if (message_.Priority() == ptHigh) WriteLine("X-Priority: 1");
  // Works on a copy, so the message keeps its headers. The names removed are mostly those the
  // encoder writes itself, which would otherwise appear twice; BCC is removed and not written
  // again, which keeps blind recipients out of the text.
  TmsHeaders headers = message_.Headers();
  for (const char* name : {"From", "To", "CC", "BCC", "Return-Receipt-To", "X-Priority", "Subject",
                           "Mime-Version", "Content-Type", "X-Encoding", "Content-Transfer-Encoding"})
    DeleteHeader(headers, name);
  for (const std::string& line : headers) WriteLine(line);
  if (!message_.Subject().empty()) WriteLine("Subject:  " + OneLine(message_.Subject()));
  if (message_.Encoding() == meMIME) WriteLine("Mime-Version: 1.0");
}

// Writes one address a line, with a comma after each but the last; an empty list writes nothing.
// "To" becomes "To:" and seven spaces, and the ten spaces before later addresses mark those lines
// as continuations of the same header.
void TmsMessageEncoder::WriteAddressLines(std::string_view label, const TmsAddressList& list) {
  std::string first(label);
  if (first.empty() || first.back() != ':') first.push_back(':');
  // The maximum keeps a label longer than ten characters from being cut.
  first.resize(std::max<std::size_t>(first.size(), 10), ' ');
  const std::string indent(10, ' ');
  for (int i = 0; i < list.Count(); ++i) {
    std::string line = (i == 0 ? first : indent) + AddressText(list.Items(i));
    if (i + 1 < list.Count()) line.push_back(',');
    WriteLine(line);
  }
}

// Must name the encoding the constructor chose for lines_, so both test the same two conditions:
// the character set and longLines_.
void TmsMessageEncoder::WriteTextTypeLines() {
  if (message_.CharSet() == csISO8859) {
    WriteLine("Content-Type: text/plain; charset=\"iso-8859-1\"");
    WriteLine("Content-Transfer-Encoding: quoted-printable");
  } else {
    WriteLine("Content-Type: text/plain; charset=\"us-ascii\"");
    WriteLine(longLines_ ? "Content-Transfer-Encoding: quoted-printable" : "Content-Transfer-Encoding: 7bit");
  }
}

void TmsMessageEncoder::WritePlainBody() {
  WriteTextTypeLines();
  WriteLine("");
  for (const std::string& line : lines_) WriteLine(line);
}

// Needs at least one attachment, as item 0 is read at once. An HTML or RTF body gets no name and
// no disposition line, since those would present it as a file.
void TmsMessageEncoder::WriteSingleAttachmentBody() {
  const TmsAttItem& item = message_.Attachments().Items(0);
  const bool html = IsNamed(item, "_htmbody.htm");
  const bool rtf = IsNamed(item, "_rtfbody.rtf");
  const std::string name = OneLine(NamePart(item));
  if (html)
    WriteLine("Content-Type: text/html");
  else if (rtf)
    WriteLine("Content-Type: text/rtf");
  else
    WriteLine("Content-Type: " + item.ContentType() + "; name=\"" + name + "\"");
  WriteLine(std::string("Content-Transfer-Encoding: ") + AttEncodingName(item.Encoding()));
  if (!html && !rtf) WriteLine("Content-Disposition: attachment; filename=\"" + name + "\"");
  WriteLine("");
  WriteAttachmentData(item);
}

void TmsMessageEncoder::WriteHtmlRtfBody() {
  std::string type =
      message_.ContentType() == "text/html" ? "Content-Type: text/html" : "Content-Type: text/rtf";
  if (message_.CharSet() == csISO8859) type += "; charset=\"iso-8859-1\"";
  WriteLine(type);
  WriteLine("Content-Transfer-Encoding: quoted-printable");
  WriteLine("");
  // Encodes the message's body afresh instead of using lines_, which may already be
  // quoted-printable: a second pass would turn "=3D" into "=3D3D".
  for (const std::string& line : EncodeQP(LinesToText(message_.Body()))) WriteLine(line);
}

void TmsMessageEncoder::WriteMultipartBody(bool alternative) {
  const TmsAttList& attachments = message_.Attachments();
  const int count = attachments.Count();
  const bool bodyEmpty = message_.Body().empty();
  // The special names count only when the message has no text body; otherwise such an item is
  // written like other attachments.
  bool html = count > 0 && bodyEmpty && IsNamed(attachments.Items(0), "_htmbody.htm");
  bool rtf = count > 0 && bodyEmpty && IsNamed(attachments.Items(0), "_rtfbody.rtf");

  std::string boundary = MakeBoundary();
  WriteLine("Content-Type: " + message_.ContentType() + "; boundary=\"" + boundary + "\"");
  WriteLine("");
  WriteLine(MailString(SMultipartPreamble));
  WriteSeparator(boundary);

  // In a mixed message whose first attachment is an alternative, the text body and the leading
  // alternatives go into an inner multipart with its own boundary. With a body, "_alt.rtf" and
  // "a.pdf", the inner multipart holds the first two and is closed, then "a.pdf" follows under the
  // outer boundary.
  bool nested = count > 0 && IsAlternativePart(attachments.Items(0));
  std::string outer;
  if (nested && !alternative) {
    outer = boundary;
    boundary = MakeBoundary();
    WriteLine("Content-Type:  multipart/alternative; boundary=\"" + boundary + "\"");
    WriteLine("Content-Transfer-Encoding: 7bit");
    // Its empty line also ends the header block of the inner multipart.
    WriteSeparator(boundary);
  }
  if (!bodyEmpty) {
    WriteTextTypeLines();
    WriteLine("");
    for (const std::string& line : lines_) WriteLine(line);
    WriteSeparator(boundary);
  }
  for (int i = 0; i < count; ++i) {
    const TmsAttItem& item = attachments.Items(i);
    // The separator for the first attachment is already written, either at the start or after the
    // body. Only the first item can stand for the body, so both flags drop here.
    if (i > 0) {
      WriteSeparator(boundary);
      html = rtf = false;
    }
    const bool bare = alternative || nested || html || rtf;
    const std::string name = OneLine(NamePart(item));
    WriteLine("Content-Type: " + item.ContentType() + (bare ? "" : "; name=\"" + name + "\""));
    WriteLine(std::string("Content-Transfer-Encoding: ") + AttEncodingName(item.Encoding()));
    if (!bare) WriteLine("Content-Disposition: attachment; filename=\"" + name + "\"");
    WriteLine("");
    WriteAttachmentData(item);
    // The line end before a separator belongs to it; only a closing line needs one of its own.
    if (i + 1 == count) {
      WriteLine("");
      // boundary is whichever multipart is current at this point.
      WriteLine("--" + boundary + "--");
    } else if (nested && !outer.empty() && !IsAlternativePart(attachments.Items(i + 1))) {
      nested = false;
      WriteLine("");
      WriteLine("--" + boundary + "--");
      // The next pass then writes its separator with the outer boundary, and its part gets a name
      // again.
      boundary = outer;
    }
  }
}

void TmsMessageEncoder::WriteUUBody() {
  WriteLine("");
  for (const std::string& line : message_.Body()) WriteLine(line);
  for (const TmsAttItem& item : message_.Attachments()) {
    WriteLine("");
    WriteLine("begin 600 " + OneLine(NamePart(item)));
    const std::vector<std::uint8_t>& data = item.Data().Bytes();
    std::size_t at = 0, read = 0;
    // Runs until a chunk is short: 100 bytes give 45, 45 and 10, while 90 give 45, 45 and an empty
    // chunk. Empty data still takes one pass.
    do {
      read = std::min(kUUChunk, data.size() - at);
      WriteLine(UUEncodeLine(std::span(data).subspan(at, read)));
      at += read;
    } while (read == kUUChunk);
    WriteLine("`");
    WriteLine("end");
  }
}

void TmsMessageEncoder::WriteAttachmentData(const TmsAttItem& item) {
  switch (item.Encoding()) {
    case aeBase64: {
      const std::vector<std::uint8_t>& data = item.Data().Bytes();
      std::size_t at = 0, read = 0;
      // Ends on the first short chunk, as in WriteUUBody: 114 bytes take passes of 57, 57 and 0.
      do {
        read = std::min(kBase64Chunk, data.size() - at);
        WriteLine(EncodeBase64Bytes(std::span(data).subspan(at, read)));
        at += read;
      } while (read == kBase64Chunk);
      break;
    }
    case aeQuotedPrintable:
      for (const std::string& line : EncodeQP(DataText(item))) WriteLine(line);
      break;
    // Other encodings write the data as text without encoding it, each line ending in CR LF.
    default:
      for (const std::string& line : TextToLines(DataText(item))) WriteLine(line);
      break;
  }
}

}  // namespace tesser
