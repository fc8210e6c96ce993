#include "mail/MessageDecoder.h"

#include <algorithm>
#include <utility>

#include "mail/Base64.h"
#include "mail/MailErrors.h"
#include "mail/MailStrings.h"
#include "mail/MailText.h"
#include "mail/Message.h"
#include "mail/MimeParams.h"
#include "mail/QuotedPrintable.h"
#include "mail/UUCode.h"
#include "platform/MessagePump.h"

namespace tesser {
namespace {

constexpr char kErrorIntro[] = "The following error has been occured while processing the message:";
constexpr char kErrorOutro[] = "The original message will be stored as an attachment";
// Decoded base64 is moved into the attachment in pieces of this size.
constexpr std::size_t kDataChunk = 64 * 1024;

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

// The name a part's headers give it, decoded: the "name" of its type, else the "filename" of its
// disposition; "" when it has none.
std::string PartName(const TmsHeaders& headers) {
  std::string name = MimeParam(HeaderFieldText(headers, "Content-Type"), "name");
  if (name.empty()) name = MimeParam(HeaderFieldText(headers, "Content-Disposition"), "filename");
  return name;
}

// The name an attachment gets from a name found in mail, or "" when there was none.
std::string SafeName(const std::string& name, int index) {
  return name.empty() ? std::string() : CutToFieldUtf8(SafeAttachmentFileName(name, index));
}

std::vector<std::string> DecodeQPLines(std::vector<std::string>& lines) {
  MemoryStream decoded;
  TQuotedPrintable(decoded, lines).Decode();
  return TextToLines(decoded.ToString());
}

void Write(MemoryStream& stream, std::string_view bytes) { stream.WriteBuffer(bytes.data(), bytes.size()); }

// "--" + boundary, without trailing blanks, which RFC 2046 lets a boundary line carry.
std::string SeparatorOf(std::string_view contentType) {
  const std::string separator = "--" + GetHeaderParam("Boundary", contentType);
  return std::string(TrimRightView(separator));
}

// The MIME version with its comments removed, as in "1.0 (Mac OS X Mail 16.0 \(3731.500.231\))".
bool IsMime10(const TmsHeaders& headers) {
  return TrimView(WithoutComments(HeaderFieldValue(headers, "MIME-VERSION"))) == "1.0";
}

}  // namespace

// A multipart being read.
struct TmsMessageDecoder::Level {
  std::string separator;
  bool alternative = false;     // multipart/alternative: its parts are representations of the body
  bool related = false;         // multipart/related: its first part is the document, the others its resources
  bool representsBody = false;  // this multipart is itself one representation of the body
  int parts = 0;                // parts begun so far

  // Whether the part at position is one representation of the body.
  bool RepresentsBody(int position) const {
    return alternative || (related && position == 0 && representsBody);
  }
};

// A part that holds no further parts.
struct TmsMessageDecoder::Leaf {
  TmsAttItem item;   // its decoded data
  std::string type;  // its media type as declared, "text/plain" without one
  std::string name;  // its name as decoded from mail, "" without one
  int encoding = aeSevenBit;
  bool attachment = false;   // named, or with disposition "attachment"
  bool alternative = false;  // a representation of the body
};

TmsMessageDecoder::TmsMessageDecoder(Stream& input, std::size_t max_input) {
  const std::int64_t size = input.Size();
  if (size < 0 || static_cast<std::uint64_t>(size) > max_input)
    throw EMessageTooLarge("Message of " + std::to_string(size) + " bytes is larger than the limit of " +
                           std::to_string(max_input) + " bytes");
  input.SetPosition(0);
  // Room for the whole input at once: grown piece by piece, the copy would hold up to twice its size.
  lines_.SetSize(size);
  lines_.SetPosition(0);
  lines_.CopyFrom(input, 0);
  lines_.SetSize(lines_.Position());
  lines_.ReadTransmissionForm();
  lines_.Reset();
}

std::string TmsMessageDecoder::NextLine() {
  if (held_) {
    std::string line = std::move(*held_);
    held_.reset();
    return line;
  }
  return lines_.NextLine();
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
  TmsHeaders lines;
  ReadHeaderBlock(lines);
  // Moved, not copied: a header line may be as long as the input.
  message_->ParseHeaders(std::move(lines));
}

const TmsHeaders& TmsMessageDecoder::TopHeaders() const { return message_->Headers(); }

void TmsMessageDecoder::DecodeMessage(TmsMessage& message) {
  message_ = &message;
  recipientsBefore_ = message.Recipients().Count();
  ccBefore_ = message.CC().Count();
  HandleHeaders();
  try {
    if (IsMime10(TopHeaders()))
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
  const std::string contentType = HeaderFieldValue(TopHeaders(), "Content-type");
  const std::string lower = LowerCase(contentType);
  if (lower.find("multipart") != std::string::npos) {
    DecodeMultipart();
  } else if (!lower.empty() && lower.find("text/") == std::string::npos) {
    DecodeSinglePartAttachment();
  } else if (!GetHeaderParam("name", contentType).empty()) {
    DecodeSinglePartAttachment();
  } else {
    DecodeTextBody();
  }
}

std::optional<TmsMessageDecoder::Boundary> TmsMessageDecoder::BoundaryOf(std::string_view line,
                                                                         const std::vector<Level>& levels) {
  if (!line.starts_with("--")) return std::nullopt;
  line = TrimRightView(line);
  for (std::size_t i = levels.size(); i-- > 0;) {
    const std::string& separator = levels[i].separator;
    if (!line.starts_with(separator)) continue;
    const std::string_view rest = line.substr(separator.size());
    if (rest.empty()) return Boundary{i, false};
    if (rest == "--") return Boundary{i, true};
  }
  return std::nullopt;
}

void TmsMessageDecoder::OpenLevel(const std::vector<Level>& levels) {
  while (true) {
    const std::string line = NextLine();
    if (EndReached()) ParserError(SNoBoundary);
    const std::optional<Boundary> boundary = BoundaryOf(line, levels);
    if (!boundary) continue;
    if (boundary->level + 1 == levels.size() && !boundary->closing) return;
    // The outermost multipart skips everything up to its first separator; a nested one must not run
    // past the part that holds it.
    if (levels.size() > 1) ParserError(SNoBoundary);
  }
}

void TmsMessageDecoder::ReadPartHeaders(const std::vector<Level>& levels) {
  partHeaders_.clear();
  while (true) {
    std::string line = NextLine();
    if (EndReached() || line.empty()) return;
    if (BoundaryOf(line, levels)) {
      held_ = std::move(line);
      return;
    }
    partHeaders_.push_back(std::move(line));
  }
}

std::optional<TmsMessageDecoder::Boundary> TmsMessageDecoder::ReadLeaf(const std::vector<Level>& levels,
                                                                       Leaf& leaf) {
  const TransferEncoding transfer = TransferEncodingOf(partHeaders_);
  leaf.encoding = transfer.encoding;
  MemoryStream& data = leaf.item.Data();
  std::vector<std::string> text;  // quoted-printable and 7-bit lines, kept for the separator rule
  std::optional<Boundary> boundary;
  TBase64Decoder base64;
  std::string bytes;
  try {
    while (true) {
      std::string line = NextLine();
      if (EndReached()) break;
      boundary = BoundaryOf(line, levels);
      if (boundary) break;
      if (transfer.encoding != aeBase64) {
        text.push_back(std::move(line));
      } else if (line.empty()) {
        continue;
      } else if (transfer.uuencoded) {
        if (IsUUBeginLine(line) || line == "`" || SameText(TrimView(line), "end")) continue;
        Write(data, UUDecodeLine(line));
      } else {
        base64.Add(line, bytes);
        if (bytes.size() >= kDataChunk) {
          Write(data, bytes);
          bytes.clear();
        }
      }
    }
    base64.Finish(bytes);
    Write(data, bytes);
    if (transfer.encoding != aeBase64) {
      std::string decoded;
      if (transfer.encoding == aeQuotedPrintable) {
        MemoryStream stream;
        TQuotedPrintable(stream, text).Decode();
        decoded = stream.ToString();
      } else {
        for (const std::string& t : text) decoded.append(t).append("\r\n");
      }
      // The line end before a separator belongs to the separator, not to the data (RFC 2046).
      if (boundary && decoded.ends_with("\r\n")) decoded.resize(decoded.size() - 2);
      Write(data, decoded);
    }
  } catch (const std::exception&) {
    ParserError(SAttachmentDecodeError);
  }
  return boundary;
}

bool TmsMessageDecoder::MoveToNextPart(std::vector<Level>& levels, std::optional<Boundary> boundary) {
  while (true) {
    if (!boundary) {
      // The end of the input ends the outermost multipart; a nested one still needs the separator of
      // the multipart that holds it.
      if (levels.size() == 1) return false;
      ParserError(SNoClosingBoundary);
    }
    levels.resize(boundary->level + 1);  // inner multiparts left open end here
    if (!boundary->closing) return true;
    levels.pop_back();
    if (levels.empty()) return false;  // the epilogue is not read
    boundary.reset();
    while (!boundary) {
      const std::string line = NextLine();
      if (EndReached()) ParserError(SNoClosingBoundary);
      boundary = BoundaryOf(line, levels);
    }
  }
}

void TmsMessageDecoder::DecodeMultipart() {
  const std::string contentType = HeaderFieldValue(TopHeaders(), "Content-type");
  const std::string lower = LowerCase(ContentTypeToken(contentType));
  std::vector<Level> levels;
  levels.push_back(
      {SeparatorOf(contentType), lower == "multipart/alternative", lower == "multipart/related", true});
  message_->Body().clear();
  OpenLevel(levels);

  std::vector<Leaf> leaves;
  while (true) {
    ProcessMessages();
    ReadPartHeaders(levels);
    Level& parent = levels.back();
    const int position = parent.parts++;
    const bool representsBody = parent.RepresentsBody(position);
    const std::string type = HeaderFieldValue(partHeaders_, "Content-Type");
    const std::string token = LowerCase(ContentTypeToken(type));
    const std::string separator = SeparatorOf(type);
    if (token.starts_with("multipart/") && separator.size() > 2 && levels.size() < kMaxMultipartDepth) {
      levels.push_back(
          {separator, token == "multipart/alternative", token == "multipart/related", representsBody});
      OpenLevel(levels);
      continue;
    }
    Leaf& leaf = leaves.emplace_back();
    leaf.type = type.empty() ? std::string("text/plain") : ContentTypeToken(type);
    leaf.name = PartName(partHeaders_);
    leaf.attachment =
        !leaf.name.empty() ||
        SameText(ContentTypeToken(HeaderFieldText(partHeaders_, "Content-Disposition")), "attachment");
    leaf.alternative = representsBody;
    if (!MoveToNextPart(levels, ReadLeaf(levels, leaf))) break;
  }
  TakeLeaves(leaves);
}

void TmsMessageDecoder::TakeLeaves(std::vector<Leaf>& leaves) {
  const auto firstText = [&](std::string_view type) {
    return std::find_if(leaves.begin(), leaves.end(),
                        [&](const Leaf& leaf) { return !leaf.attachment && SameText(leaf.type, type); });
  };
  auto body = firstText("text/plain");
  if (body == leaves.end()) body = firstText("text/html");
  if (body != leaves.end()) {
    std::vector<std::string>& lines = message_->Body();
    lines = TextToLines(body->item.Data().ToString());
    if (lines.empty()) lines.emplace_back();
    if (body->encoding == aeQuotedPrintable) message_->SetCharSet(csISO8859);
    if (SameText(body->type, "text/html")) message_->SetContentType("text/html");
    leaves.erase(body);
  }
  for (Leaf& leaf : leaves) {
    const int index = message_->Attachments().Count();
    TmsAttItem& item = leaf.item;
    item.SetContentType(leaf.type);
    const std::string name = SafeName(leaf.name, index);
    if (!name.empty()) {
      item.SetFileName(name);
    } else {
      item.SetFileName((leaf.alternative ? "_alt." : "att.") + std::to_string(index));
      item.SetContentType(leaf.type);
    }
    item.SetEncoding(static_cast<std::uint8_t>(leaf.encoding));
    message_->Attachments().Add(std::move(item));
  }
}

void TmsMessageDecoder::DecodeSinglePartAttachment() {
  ProcessMessages();
  const std::string contentType = HeaderFieldValue(TopHeaders(), "Content-type");
  if (contentType.empty()) ParserError(SMissingContentType);
  const int index = message_->Attachments().Count();
  const TransferEncoding transfer = TransferEncodingOf(TopHeaders());
  std::string name = SafeName(PartName(TopHeaders()), index);
  if (name.empty()) name = "att." + std::to_string(index);
  TmsAttItem item;
  item.SetFileName(name);
  item.SetContentType(ContentTypeToken(contentType));
  item.SetEncoding(static_cast<std::uint8_t>(transfer.encoding));
  try {
    if (transfer.encoding == aeBase64) {
      TBase64Decoder base64;
      std::string bytes;
      while (true) {
        std::string line = NextLine();
        if (EndReached() || line == ".") break;
        if (line.empty()) continue;
        if (transfer.uuencoded) {
          if (IsUUBeginLine(line) || line == "`" || SameText(TrimView(line), "end")) continue;
          Write(item.Data(), UUDecodeLine(line));
        } else {
          base64.Add(line, bytes);
          Write(item.Data(), bytes);
          bytes.clear();
        }
      }
      base64.Finish(bytes);
      Write(item.Data(), bytes);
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
    message_->Attachments().Add(std::move(item));
  } catch (const EMessageParserError&) {
    throw;
  } catch (const std::exception&) {
    ParserError(SAttachmentDecodeError);
  }
}

void TmsMessageDecoder::DecodeTextBody() {
  ProcessMessages();
  const std::string type = LowerCase(ContentTypeToken(HeaderFieldValue(TopHeaders(), "Content-type")));
  if (type == "text/html" || type == "text/rtf") message_->SetContentType(type);
  std::vector<std::string>& body = message_->Body();
  body.clear();
  const std::string transfer = LowerCase(HeaderFieldValue(TopHeaders(), "Content-Transfer-Encoding"));
  if (transfer == "quoted-printable") message_->SetCharSet(csISO8859);

  if (transfer == "base64") {
    TBase64Decoder base64;
    std::string decoded;
    for (std::string line = NextLine(); !EndReached(); line = NextLine())
      if (!line.empty()) base64.Add(line, decoded);
    base64.Finish(decoded);
    body = TextToLines(decoded);
    return;
  }
  for (std::string line = NextLine(); !EndReached(); line = NextLine()) {
    if (IsUUBeginLine(line)) {
      // Plain text with uuencoded blocks after all: read it again as such, listing each address once.
      lines_.Reset();
      held_.reset();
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
    body.push_back(std::move(line));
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
    message_->Attachments().Add(std::move(item));
    // Text after a block is not kept; the next block starts at its "begin" line.
    do {
      line = NextLine();
      if (EndReached()) return;
    } while (!IsUUBeginLine(line));
  }
}

}  // namespace tesser
