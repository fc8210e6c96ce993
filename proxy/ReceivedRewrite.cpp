#include "proxy/ReceivedRewrite.h"

#include <exception>

#include "engine/KeyTags.h"
#include "mail/DotStuffing.h"
#include "platform/AsciiText.h"
#include "proxy/ReceivedNotices.h"

namespace tesser {
namespace {

constexpr std::string_view kEndMarker = "\r\n.\r\n";
constexpr std::string_view kAttachmentMark = "\"Message.QOR\"";
constexpr std::size_t kSubjectLength = 80;

struct TStatus {
  std::string_view word;
  std::string_view log;
};

TStatus StatusOf(TRewriteOutcome outcome) {
  switch (outcome) {
    case TRewriteOutcome::Done:
      return {"Done", "<Done (RET)"};
    case TRewriteOutcome::DeliverEncrypted:
      return {"Deliver Encrypted", "<FORMAT ERROR 1 IN MSGFMT"};
    case TRewriteOutcome::FormatError:
      return {"Format Error", "FORMAT ERROR 2 IN MSGFMT"};
    case TRewriteOutcome::ProcessError:
      return {"Process Error", "<Process Error 4(RET)"};
    case TRewriteOutcome::ProcessException:
      return {"Process Exception", "<Process Error 5"};
    case TRewriteOutcome::NoEnvelope:
      return {"No Envelope", "<No Envelope 3"};
    case TRewriteOutcome::Stopped:
      break;
  }
  return {};
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

bool IsKeyLine(std::string_view line) { return StartsWithNoCase(line, "KELD-QOR"); }

// One header field: its first line and the continuation lines (beginning with a blank) after it.
struct THeaderField {
  std::vector<std::string_view> lines;
  std::string_view Name() const {
    const std::string_view first = lines.front();
    return TrimBlanks(first.substr(0, first.find(':')));
  }
  bool Is(std::string_view name) const { return SameTextAscii(Name(), name); }
  // The value after the colon with the continuation lines joined.
  std::string Value() const {
    const std::string_view first = lines.front();
    const std::size_t colon = first.find(':');
    std::string value(colon == std::string_view::npos ? std::string_view() : first.substr(colon + 1));
    for (std::size_t i = 1; i < lines.size(); ++i) value.append(" ").append(TrimBlanks(lines[i]));
    return std::string(TrimBlanks(value));
  }
};

std::vector<THeaderField> HeaderFields(std::string_view head) {
  std::vector<THeaderField> fields;
  for (const std::string_view line : SplitLines(head)) {
    if (line.empty()) continue;
    if (IsBlank(line.front()) && !fields.empty())
      fields.back().lines.push_back(line);
    else
      fields.push_back({{line}});
  }
  return fields;
}

const THeaderField* FindField(const std::vector<THeaderField>& fields, std::string_view name) {
  for (const THeaderField& field : fields)
    if (field.Is(name)) return &field;
  return nullptr;
}

// The boundary parameter of a Content-Type value, without quotes; "" when there is none.
std::string BoundaryOf(const std::string& value) {
  const std::size_t at = LowerAscii(value).find("boundary=");
  if (at == std::string::npos) return {};
  std::string_view rest = TrimBlanks(std::string_view(value).substr(at + 9));
  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    return RemoveQuotes(rest.substr(0, rest.find('"')));
  }
  return RemoveQuotes(rest.substr(0, rest.find_first_of("; \t")));
}

bool IsAlternative(const std::string& value) {
  return LowerAscii(TrimBlanks(std::string_view(value).substr(0, value.find(';')))) ==
         "multipart/alternative";
}

// The offset of the first "--" + boundary + "--" that starts a line of body.
std::size_t FindCloseDelimiter(std::string_view body, const std::string& boundary) {
  const std::string close = "--" + boundary + "--";
  for (std::size_t at = body.find(close); at != std::string_view::npos; at = body.find(close, at + 1))
    if (at == 0 || body[at - 1] == '\n' || body[at - 1] == '\r') return at;
  return std::string_view::npos;
}

class TRewrite {
 public:
  TRewrite(TEnvelopeSet& set, TRewriteDestination& destination, std::string_view message,
           const TRewriteSettings& settings)
      : set_(set), engine_(set.Engine()), out_(destination), settings_(settings) {
    message_ = MessageText(message);
    head_ = Head();
    from_ = GetHeaderValue(message_, "From:");
    to_ = GetHeaderValue(message_, "To:");
    if (from_.empty()) from_ = GetHeaderValue(message_, "REPLY-TO:");
    sender_ = ExtractEnvelopeAddress(from_);
    recipient_ = ExtractEnvelopeAddress(to_);
  }

  TRewriteOutcome Run() {
    try {
      return Rewrite();
    } catch (const std::exception& e) {
      return Failed(e.what());
    } catch (...) {
      return Failed("unknown exception");
    }
  }

 private:
  // The captured message without a status line ("+OK ...") of the server; in the socket form up to its
  // end marker (its line end kept), since whatever follows is not the message's.
  std::string_view MessageText(std::string_view message) const {
    if (message.starts_with('+')) {
      const std::size_t newline = message.find('\n');
      message.remove_prefix(newline == std::string_view::npos ? message.size() : newline + 1);
    }
    if (!out_.ListForm()) {
      const std::size_t end = message.find(kEndMarker);
      if (end != std::string_view::npos) message = message.substr(0, end + 2);
    }
    return message;
  }

  // The message from its start to the end of the header field that holds the last "eceived:" (to the
  // end of the first line when none does), without the line end.
  std::string_view Head() const {
    const std::vector<THeaderField> fields = HeaderFields(SplitAtEmptyLine(message_).Head);
    if (fields.empty()) return {};
    std::string_view end = fields.front().lines.front();
    for (const THeaderField& field : fields)
      for (const std::string_view line : field.lines)
        if (line.find("eceived:") != std::string_view::npos) end = field.lines.back();
    return message_.substr(0, static_cast<std::size_t>(end.data() + end.size() - message_.data()));
  }

  void Status(TRewriteOutcome outcome) {
    const TStatus status = StatusOf(outcome);
    started_ = true;
    out_.WriteStatus(status.word);
    out_.Log(1, std::string(status.log));
  }

  // The line end before a boundary line belongs to the boundary: an empty line after appended text keeps
  // the text's own last line end, in both forms alike.
  void EndAppended() { out_.WriteLine(""); }

  // Anything raised on the way gives the error envelope, unless a peer closed while the engine worked
  // (the router is ending) or this rewrite's output has begun: then nothing more is written.
  TRewriteOutcome Failed(const std::string& what) {
    if (critical_ && EndCritical()) return TRewriteOutcome::Stopped;
    if (!started_) {
      try {
        return ErrorEnvelope(TRewriteOutcome::ProcessException, "A program exception occurred :\r\n" + what);
      } catch (const std::exception&) {
        // Not even the error envelope could be made; the log below tells why.
      }
    }
    out_.Log(1, "<Process Error 5: " + what);
    return TRewriteOutcome::ProcessException;
  }

  // The received message inside an error envelope.
  TRewriteOutcome ErrorEnvelope(TRewriteOutcome outcome, const std::string& text) {
    Status(outcome);
    const std::string boundary = WriteUnusualEnvelopeHeader(out_, recipient_, from_, text, settings_.Sources);
    out_.WriteText(message_, true);
    EndAppended();
    out_.WriteLine("--" + boundary);
    return outcome;
  }

  TRewriteOutcome Rewrite() {
    if (!sender_.empty() && engine_.FindRecipientKey(sender_) && engine_.RecipientKey.Deliver)
      return ErrorEnvelope(TRewriteOutcome::DeliverEncrypted,
                           "Message requested to be delivered encrytped.\r\n");

    const std::size_t mark = message_.find(kAttachmentMark);
    if (mark == std::string_view::npos) return NoEnvelope();
    const TMailSplit after_mark = SplitAtEmptyLine(message_.substr(mark));
    if (!after_mark.HasBody)
      return ErrorEnvelope(TRewriteOutcome::FormatError,
                           "A Message Format Error Occured : Could not find start of message.\r\n");
    const std::size_t base64 = static_cast<std::size_t>(after_mark.Body.data() - message_.data());

    MemoryStream encrypted;
    BeginCritical();
    const std::size_t stop = DecodeBase64Block(message_, base64, encrypted, settings_.Progress);
    if (EndCritical()) return TRewriteOutcome::Stopped;
    encrypted.SetPosition(0);
    MemoryStream opened;
    BeginCritical();
    const bool ok = set_.AuthenticateMessage(encrypted, opened);
    if (EndCritical()) return TRewriteOutcome::Stopped;
    if (!ok) return ProcessError(message_.substr(base64, stop - base64));
    return Rebuild(UnstuffSmtpData(opened.ToString()));
  }

  void BeginCritical() {
    critical_ = true;
    out_.BeginCritical();
  }
  bool EndCritical() {
    critical_ = false;
    return out_.EndCritical();
  }

  // A message that is no envelope passes without its key lines, which are imported.
  TRewriteOutcome NoEnvelope() {
    const TMailSplit split = SplitAtEmptyLine(message_);
    const std::vector<std::string_view> lines = SplitLines(split.Head);
    ImportKeyLines(lines, false);
    Status(TRewriteOutcome::NoEnvelope);
    for (const std::string_view line : lines)
      if (!IsKeyLine(line) && !line.starts_with('+')) out_.WriteText(line, true);
    out_.WriteLine("");
    out_.WriteText(split.Body, true);
    return TRewriteOutcome::NoEnvelope;
  }

  void ImportKeyLines(const std::vector<std::string_view>& lines, bool trusted) {
    std::vector<std::string> key_lines;
    for (const std::string_view line : lines)
      if (IsKeyLine(line)) key_lines.emplace_back(line);
    if (!key_lines.empty()) engine_.ImportKeyBlock(key_lines, trusted);
  }

  // The message did not open: the mail program gets it as a new envelope with the reason.
  TRewriteOutcome ProcessError(std::string_view base64) {
    while (!base64.empty() && (base64.back() == '\r' || base64.back() == '\n')) base64.remove_suffix(1);
    Status(TRewriteOutcome::ProcessError);
    out_.WriteText(head_, true);
    const std::string boundary =
        WriteEnvelopeHeader(out_, recipient_, from_,
                            "The message could not be processed due to an error :\r\n" + engine_.LastError,
                            "Decryption Error", settings_.Sources);
    out_.WriteText(base64, true);
    EndAppended();
    out_.WriteLine("--" + boundary);
    return TRewriteOutcome::ProcessError;
  }

  // The opened message rebuilt with the authentication report attached.
  TRewriteOutcome Rebuild(const std::string& opened) {
    const TMailSplit split = SplitAtEmptyLine(opened);
    const std::vector<THeaderField> fields = HeaderFields(split.Head);

    TReceivedMessageFacts facts{from_, to_, sender_, recipient_, "<no subject>", false};
    for (const THeaderField& field : fields) {
      for (const std::string_view line : field.lines)
        if (UpperAscii(line).find("KELD-QOR-DECRYPTNOTIFY") != std::string::npos) facts.DecryptNotify = true;
      if (field.Is("Subject")) {
        const std::string_view line = field.lines.front();
        facts.Subject = std::string(TrimKeyText(line.substr(line.find(':') + 1)).substr(0, kSubjectLength));
      }
    }
    engine_.NewKeyFlag = 0;
    if (set_.AuthResult == 3) ImportKeyLines(SplitLines(split.Head), true);
    QueueReceivedNotices(set_, facts, settings_.Sources,
                         [this](const std::string& text) { out_.Log(1, text); });

    const THeaderField* content_type = FindField(fields, "Content-Type");
    const std::string type = content_type ? content_type->Value() : std::string();
    const std::string boundary = BoundaryOf(type);
    const std::string received = "Received: NOKELDPROCESS Routed via TesserMail at " +
                                 FormatDateTime("ss:nn:hh 'on' dd mm yyyy", settings_.Sources.Now());
    const std::string name = AuthAttachmentName(settings_.AuthTextAttachment, set_.AuthResult);
    if (!boundary.empty())
      RebuildMultipart(fields, content_type, split.Body, boundary, IsAlternative(type), received, name);
    else
      RebuildPlain(fields, content_type, FindField(fields, "Content-Transfer-Encoding"), split.Body, received,
                   name);
    return TRewriteOutcome::Done;
  }

  void WriteField(const THeaderField& field) {
    for (const std::string_view line : field.lines) out_.WriteLine(line);
  }

  void BeginDone(const std::string& received) {
    Status(TRewriteOutcome::Done);
    out_.WriteLine(received);
    out_.WriteText(head_, true);
  }

  // A multipart message. An alternative one becomes a mixed one under a boundary of its own, holding the
  // alternative part under the message's boundary and then the report.
  void RebuildMultipart(const std::vector<THeaderField>& fields, const THeaderField* content_type,
                        std::string_view body, const std::string& boundary, bool alternative,
                        const std::string& received, const std::string& name) {
    const std::string outer = alternative ? NewEnvelopeBoundary(settings_.Sources, true) : boundary;
    const std::size_t end = FindCloseDelimiter(body, boundary);
    BeginDone(received);
    for (const THeaderField& field : fields) {
      if (IsKeyLine(field.lines.front())) continue;
      if (alternative && &field == content_type)
        out_.WriteLine("Content-Type: multipart/mixed; boundary=\"" + outer + "\"");
      else
        WriteField(field);
    }
    if (alternative) {
      out_.WriteLine("");
      out_.WriteLine("This is a multipart Mime Message");
      out_.WriteLine("");
      out_.WriteLine("--" + outer);
      out_.WriteLine("Content-Type:  multipart/alternative; boundary=\"" + boundary + "\"");
      out_.WriteLine("Content-Transfer-Encoding: 7bit");
    }
    out_.WriteLine("");
    // The parts up to the close delimiter; the line end before it is the delimiter's, and stays so.
    if (end != std::string_view::npos)
      out_.WriteText(body.substr(0, end), false);
    else
      out_.WriteLine("The Encrypted Message contained MIME Format Errors and could not be read");
    if (alternative) {
      out_.WriteLine("--" + boundary + "--");
      out_.WriteLine("");
    }
    out_.WriteLine("--" + outer);
    WriteAuthAttachmentPart(out_, name, set_.AuthReport, engine_.KeyReport);
    out_.WriteLine("");
    out_.WriteLine("");
    out_.WriteLine("--" + outer + "--");
  }

  // A single-part message becomes a mixed one: its text part keeps the message's own
  // Content-Type and Content-Transfer-Encoding (else plain US-ASCII), then the report.
  void RebuildPlain(const std::vector<THeaderField>& fields, const THeaderField* content_type,
                    const THeaderField* encoding, std::string_view body, const std::string& received,
                    const std::string& name) {
    const std::string outer = NewEnvelopeBoundary(settings_.Sources, true);
    BeginDone(received);
    for (const THeaderField& field : fields)
      if (!IsKeyLine(field.lines.front()) && !field.Is("Mime-Version") && !field.Is("Content-Type") &&
          !field.Is("Content-Transfer-Encoding"))
        WriteField(field);
    out_.WriteLine("Mime-Version: 1.0");
    out_.WriteLine("Content-Type: multipart/mixed; boundary=\"" + outer + "\"");
    out_.WriteLine("");
    out_.WriteLine("This is a multipart message in MIME format");
    out_.WriteLine("");
    out_.WriteLine("--" + outer);
    if (content_type)
      WriteField(*content_type);
    else
      out_.WriteLine("Content-Type: text/plain; charset=\"us-ascii\"");
    if (encoding)
      WriteField(*encoding);
    else
      out_.WriteLine("Content-Transfer-Encoding: 7bit");
    out_.WriteLine("");
    out_.WriteText(body, false);
    EndAppended();
    out_.WriteLine("--" + outer);
    WriteAuthAttachmentPart(out_, name, set_.AuthReport, engine_.KeyReport);
    out_.WriteLine("--" + outer + "--");
  }

  TEnvelopeSet& set_;
  TTesserCrypto& engine_;
  TRewriteDestination& out_;
  const TRewriteSettings& settings_;
  std::string_view message_;
  std::string_view head_;
  std::string from_;
  std::string to_;
  std::string sender_;
  std::string recipient_;
  bool critical_ = false;
  bool started_ = false;
};

}  // namespace

std::string_view RewriteStatusWord(TRewriteOutcome outcome) { return StatusOf(outcome).word; }

TRewriteOutcome RewriteReceivedMessage(TEnvelopeSet& set, TRewriteDestination& destination,
                                       std::string_view message, const TRewriteSettings& settings) {
  return TRewrite(set, destination, message, settings).Run();
}

int RewriteReceivedMessage(TEnvelopeSet& set, std::vector<std::string>& list, std::string_view message,
                           const TRewriteSettings& settings) {
  TListDestination destination(list);
  return RewriteReceivedMessage(set, destination, message, settings) == TRewriteOutcome::Done ? 1 : 0;
}

}  // namespace tesser
