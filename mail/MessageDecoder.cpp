#include "mail/MessageDecoder.h"

#include <algorithm>
#include <utility>

#include "mail/Base64.h"
#include "mail/MailErrors.h"
#include "mail/MailStrings.h"
#include "mail/MailText.h"
#include "mail/Message.h"
#include "mail/QuotedPrintable.h"
#include "mail/UUCode.h"
#include "platform/MessagePump.h"

namespace tesser {
namespace {

constexpr char kErrorIntro[] = "The following error has been occured while processing the message:";
constexpr char kErrorOutro[] = "The original message will be stored as an attachment";

[[noreturn]] void ParserError(int id) { throw EMessageParserError(MailString(id)); }

struct TransferEncoding {
  int encoding = aeSevenBit;
  bool uuencoded = false;
};

TransferEncoding TransferEncodingOf(const TmsHeaders& headers) {
  const std::string value = LowerCase(HeaderFieldValue(headers, "Content-Transfer-Encoding"));
  if (value == "base64") return {aeBase64, false};
  if (value.starts_with("x-uue")) return {aeBase64, true};
  if (value == "quoted-printable") return {aeQuotedPrintable, false};
  return {};
}

// The name an attachment gets from a name found in mail, or "" when there was none.
std::string SafeName(const std::string& name, int index) {
  return name.empty() ? std::string() : CutToField(SafeAttachmentFileName(name, index));
}

std::vector<std::string> DecodeQPLines(std::vector<std::string>& lines) {
  MemoryStream decoded;
  TQuotedPrintable(decoded, lines).Decode();
  return TextToLines(decoded.ToString());
}

void Write(MemoryStream& stream, std::string_view bytes) { stream.WriteBuffer(bytes.data(), bytes.size()); }

}  // namespace

TmsMessageDecoder::TmsMessageDecoder(Stream& input) {
  input.SetPosition(0);
  lines_.CopyFrom(input, 0);
  lines_.Reset();
}

void TmsMessageDecoder::ReadHeaderBlock(TmsHeaders& lines) {
  lines.clear();
  while (true) {
    std::string line = NextLine();
    if (EndReached() || line.empty()) return;
    lines.push_back(std::move(line));
  }
}

void TmsMessageDecoder::HandleHeaders() {
  ReadHeaderBlock(topHeaders_);
  message_->ParseHeaders(topHeaders_);
}

void TmsMessageDecoder::DecodeMessage(TmsMessage& message) {
  message_ = &message;
  recipientsBefore_ = message.Recipients().Count();
  ccBefore_ = message.CC().Count();
  HandleHeaders();
  try {
    if (HeaderFieldValue(topHeaders_, "MIME-VERSION") == "1.0")
      DecodeMime();
    else
      DecodePlainMessage();
  } catch (const EMessageParserError& e) {
    ErrorFallback(e.what());
  } catch (const std::exception&) {
    // "Invalid Character", "Paragraph is too large" and the like: still the message must be shown.
    ErrorFallback(MailString(SAttachmentDecodeError));
  }
}

void TmsMessageDecoder::ErrorFallback(const std::string& text) {
  std::vector<std::string>& body = message_->Body();
  body.push_back(kErrorIntro);
  body.push_back(text);
  body.push_back(kErrorOutro);
  try {
    TmsAttItem item;
    item.SetFileName("original.eml");
    item.SetEncoding(aeSevenBit);
    item.SetContentType("message/rfc822");
    item.Data() = MemoryStream(lines_.Bytes());
    message_->Attachments().Add(std::move(item));
  } catch (const std::exception&) {
    // Without the copy the explanation in the body still stands.
  }
}

void TmsMessageDecoder::DecodeMime() {
  const std::string contentType = HeaderFieldValue(topHeaders_, "Content-type");
  const std::string lower = LowerCase(contentType);
  if (lower.find("multipart/alternative") != std::string::npos) {
    topAlternative_ = true;
    DecodeMultipart();
  } else if (lower.find("multipart") != std::string::npos) {
    DecodeMultipart();
  } else if (!lower.empty() && lower.find("text/") == std::string::npos) {
    DecodeSinglePartAttachment();
  } else if (!GetHeaderParam("name", contentType).empty()) {
    DecodeSinglePartAttachment();
  } else {
    DecodeTextBody();
  }
}

void TmsMessageDecoder::SkipTo(const std::string& separator, bool exact, int missingError) {
  while (true) {
    const std::string line = NextLine();
    if (EndReached()) ParserError(missingError);
    if (exact ? line == separator : line.starts_with(separator)) return;
  }
}

void TmsMessageDecoder::AddAttachment(TmsAttItem item) { message_->Attachments().Add(std::move(item)); }

std::string TmsMessageDecoder::ReadPartData(TmsAttItem& item, int encoding, bool uuencoded) {
  std::vector<std::string> text;  // quoted-printable and 7-bit lines, kept for the separator rule
  std::string line;
  while (true) {
    line = NextLine();
    if (EndReached() || line.starts_with(separator_)) break;
    if (encoding == aeBase64) {
      if (line.empty()) continue;
      if (uuencoded) {
        if (IsUUBeginLine(line) || line == "`" || SameText(TrimView(line), "end")) continue;
        Write(item.Data(), UUDecodeLine(line));
      } else {
        Write(item.Data(), DecodeBase64Line(line));
      }
    } else {
      text.push_back(std::move(line));
    }
  }
  // The line end before a separator belongs to the separator, not to the data.
  if (!EndReached() && !text.empty() && text.back().empty()) text.pop_back();
  if (encoding == aeQuotedPrintable) {
    TQuotedPrintable(item.Data(), text).Decode();
  } else if (encoding != aeBase64) {
    for (const std::string& t : text) {
      Write(item.Data(), t);
      Write(item.Data(), "\r\n");
    }
  }
  return EndReached() ? std::string() : line;
}

void TmsMessageDecoder::DecodeMultipart() {
  const std::string contentType = HeaderFieldValue(topHeaders_, "Content-type");
  separator_ = "--" + GetHeaderParam("Boundary", contentType);
  SkipTo(separator_, true, SNoBoundary);

  // The first part: the body, or the first attachment when it is base64.
  ProcessMessages();
  ReadHeaderBlock(partHeaders_);
  const std::string partType = HeaderFieldValue(partHeaders_, "Content-Type");
  if (LowerCase(partType).find("multipart/alternative") != std::string::npos) {
    nestedAlternative_ = true;
    outerSeparator_ = separator_;
    separator_ = "--" + GetHeaderParam("boundary", partType);
    SkipTo(separator_, true, SNoBoundary);
    ReadHeaderBlock(partHeaders_);
  }
  bool firstPartIsAttachment = false;
  std::vector<std::string>& body = message_->Body();
  if (SameText(HeaderFieldValue(partHeaders_, "Content-Transfer-Encoding"), "base64")) {
    partHeaders_.push_back("Content-Transfer-Encoding: Base64");
    body.clear();
    firstPartIsAttachment = true;
  } else {
    body.clear();
    const bool quoted =
        SameText(HeaderFieldValue(partHeaders_, "Content-Transfer-Encoding"), "quoted-printable");
    if (quoted) message_->SetCharSet(csISO8859);
    while (true) {
      std::string line = NextLine();
      if (EndReached()) ParserError(SNoBoundary);
      if (line == separator_) break;
      body.push_back(std::move(line));
    }
    if (!body.empty() && body.back().empty()) body.pop_back();  // the separator's line end
    if (body.empty()) body.emplace_back();
    if (quoted) body = DecodeQPLines(body);
  }

  // The remaining parts.
  while (true) {
    ProcessMessages();
    if (!firstPartIsAttachment) ReadHeaderBlock(partHeaders_);
    firstPartIsAttachment = false;
    const int index = message_->Attachments().Count();
    TmsAttItem item;
    const std::string itemType = HeaderFieldValue(partHeaders_, "Content-type");
    item.SetContentType(itemType.empty() ? std::string("text/plain") : ContentTypeToken(itemType));
    const TransferEncoding transfer = TransferEncodingOf(partHeaders_);
    std::string name = SafeName(GetHeaderParam("name", itemType), index);
    if (name.empty())
      name =
          SafeName(GetHeaderParam("filename", HeaderFieldValue(partHeaders_, "Content-Disposition")), index);
    if (!name.empty()) {
      item.SetFileName(name);
    } else {
      const std::string type = item.ContentType();
      item.SetFileName((nestedAlternative_ || topAlternative_ ? "_alt." : "att.") + std::to_string(index));
      item.SetContentType(type);
    }
    item.SetEncoding(static_cast<std::uint8_t>(transfer.encoding));

    std::string stop;
    try {
      stop = ReadPartData(item, transfer.encoding, transfer.uuencoded);
      AddAttachment(std::move(item));
    } catch (const EMessageParserError&) {
      throw;
    } catch (const std::exception&) {
      ParserError(SAttachmentDecodeError);
    }

    const bool last = EndReached() || stop.starts_with(separator_ + "--");
    if (!last) continue;
    if (!nestedAlternative_) return;
    nestedAlternative_ = false;
    separator_ = outerSeparator_;
    while (true) {
      const std::string line = NextLine();
      if (EndReached()) ParserError(SNoClosingBoundary);
      if (line.starts_with(separator_ + "--")) return;  // the outer closing line: no further part
      if (line.starts_with(separator_)) break;
    }
  }
}

void TmsMessageDecoder::DecodeSinglePartAttachment() {
  ProcessMessages();
  const std::string contentType = HeaderFieldValue(topHeaders_, "Content-type");
  if (contentType.empty()) ParserError(SMissingContentType);
  const int index = message_->Attachments().Count();
  const TransferEncoding transfer = TransferEncodingOf(topHeaders_);
  std::string name = SafeName(GetHeaderParam("name", contentType), index);
  if (name.empty())
    name = SafeName(GetHeaderParam("filename", HeaderFieldValue(topHeaders_, "Content-Disposition")), index);
  if (name.empty()) name = "att." + std::to_string(index);
  TmsAttItem item;
  item.SetFileName(name);
  item.SetContentType(ContentTypeToken(contentType));
  item.SetEncoding(static_cast<std::uint8_t>(transfer.encoding));
  try {
    if (transfer.encoding == aeBase64) {
      while (true) {
        std::string line = NextLine();
        if (EndReached() || line == ".") break;
        if (line.empty()) continue;
        if (transfer.uuencoded) {
          if (IsUUBeginLine(line) || line == "`" || SameText(TrimView(line), "end")) continue;
          Write(item.Data(), UUDecodeLine(line));
        } else {
          Write(item.Data(), DecodeBase64Line(line));
        }
      }
    } else {
      std::vector<std::string> rest;
      for (std::string line = NextLine(); !EndReached(); line = NextLine()) rest.push_back(std::move(line));
      if (transfer.encoding == aeQuotedPrintable) {
        TQuotedPrintable(item.Data(), rest).Decode();
      } else {
        for (const std::string& line : rest) {
          Write(item.Data(), line);
          Write(item.Data(), "\r\n");
        }
      }
    }
    AddAttachment(std::move(item));
  } catch (const EMessageParserError&) {
    throw;
  } catch (const std::exception&) {
    ParserError(SAttachmentDecodeError);
  }
}

void TmsMessageDecoder::DecodeTextBody() {
  ProcessMessages();
  const std::string type = LowerCase(ContentTypeToken(HeaderFieldValue(topHeaders_, "Content-type")));
  if (type == "text/html" || type == "text/rtf") message_->SetContentType(type);
  std::vector<std::string>& body = message_->Body();
  body.clear();
  const std::string transfer = LowerCase(HeaderFieldValue(topHeaders_, "Content-Transfer-Encoding"));
  if (transfer == "quoted-printable") message_->SetCharSet(csISO8859);

  if (transfer == "base64") {
    MemoryStream decoded;
    for (std::string line = NextLine(); !EndReached(); line = NextLine())
      if (!line.empty()) Write(decoded, DecodeBase64Line(line));
    body = TextToLines(decoded.ToString());
    return;
  }
  for (std::string line = NextLine(); !EndReached(); line = NextLine()) {
    if (IsUUBeginLine(line)) {
      // Plain text with uuencoded blocks after all: read it again as such, listing each address once.
      lines_.Reset();
      body.clear();
      message_->Recipients().Truncate(recipientsBefore_);
      message_->CC().Truncate(ccBefore_);
      HandleHeaders();
      DecodePlainMessage();
      return;
    }
    body.push_back(std::move(line));
  }
  if (transfer == "quoted-printable") body = DecodeQPLines(body);
}

void TmsMessageDecoder::DecodePlainMessage() {
  std::vector<std::string>& body = message_->Body();
  std::string line;
  while (true) {
    line = NextLine();
    if (EndReached()) return;
    if (IsUUBeginLine(line)) break;
    body.push_back(line);
  }
  // The empty line that sets the first block apart from the text.
  if (!body.empty() && body.back().empty()) body.pop_back();
  message_->SetEncoding(meUU);
  while (true) {
    ProcessMessages();
    TmsAttItem item;
    item.SetFileName(SafeAttachmentFileName(UUBeginFileName(line), message_->Attachments().Count()));
    try {
      while (true) {
        line = NextLine();
        if (EndReached() || line == "`" || SameText(TrimView(line), "END")) break;
        if (!line.empty()) Write(item.Data(), UUDecodeLine(line));
      }
    } catch (const std::exception&) {
      ParserError(SAttachmentDecodeError);
    }
    AddAttachment(std::move(item));
    // Text after a block is not kept; the next block starts at its "begin" line.
    do {
      line = NextLine();
      if (EndReached()) return;
    } while (!IsUUBeginLine(line));
  }
}

}  // namespace tesser
