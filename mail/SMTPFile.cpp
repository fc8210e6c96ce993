/*
 * Composes a mail message from header texts, body lines and attached files and delivers it as a
 * spool file, a stream, encrypted envelopes or through MAPI. Compose checks the header texts,
 * resets the state of the last composition, adds the headers and pulls data lines from
 * BodyLineProvider until there are no more. OutputLines is the shared result and is cleared for
 * the next message, so callers must take its lines before that. The envelope paths compose and
 * prepare once, then encrypt the prepared stream anew for each recipient. Spool files are written
 * under a hidden name and then renamed.
 */
#include "mail/SMTPFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "mail/Email.h"
#include "mail/MailErrors.h"
#include "mail/TempFileStream.h"
#include "platform/AsciiText.h"
#include "platform/FileSync.h"
#include "platform/PathNames.h"

namespace tesser {
namespace {

// Shared by the Date line of composed messages and that of envelopes.
constexpr char kDateFormat[] = "dd mmm yyyy \"at\" hh:nn:ss";
constexpr char kEnvelopeNote[] = "QOR-ENVELOPE\r\nThis is an Encrypted Envelope version 3.1";

bool HoldsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Only CR LF followed by a blank or a tab: a folded header line.
bool HoldsOnlyContinuations(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    if (text[i] != '\r' || i + 2 >= text.size() || text[i + 1] != '\n' || !IsBlank(text[i + 2])) return false;
    // Steps over the LF just checked; tested by itself it would be refused as a bare line end.
    ++i;
  }
  return true;
}

std::string FileNamePart(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A file name as a quoted string: backslash and double quote escaped.
std::string Quoted(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The lines of a text: CR LF or LF end a line; a last line without an end counts.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Also drops a CR at the very end of the text: "a\r\nb\nc\r" gives "a", "b" and "c".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // Needed before the next step: npos + 1 is 0, so nothing would be removed and the loop would
    // not end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

void WriteLines(const std::vector<std::string>& lines, Stream& stream) {
  for (const std::string& line : lines) {
    stream.WriteBuffer(line.data(), line.size());
    stream.WriteBuffer("\r\n", 2);
  }
}

// The bound must be at least 1, since bound - 1 wraps at 0. Each thread seeds its own generator
// once, so no lock is needed.
std::uint32_t SystemRandom(std::uint32_t bound) {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(generator);
}

// Reads errno, so call it right after the failed system call, before anything else can change it.
std::string CannotCreate(const std::string& fileName) {
  return "Cannot create file \"" + fileName + "\". " + std::strerror(errno);
}

// A spool folder holds a few files a minute: this many numbered names of one second means something
// else is wrong.
constexpr int kMaxSpoolNumber = 9999;

// The name with "-" + n before its extension (the last "." of the file-name part), else at its end.
std::string NumberedName(const std::string& fileName, int n) {
  const std::size_t slash = fileName.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = fileName.rfind('.');
  // A dot in a folder name or at the start of the file name is no extension. With n = 2,
  // "out/mail.eml" becomes "out/mail-2.eml" and "out/.mail" becomes "out/.mail-2".
  if (dot == std::string::npos || dot <= start) dot = fileName.size();
  return fileName.substr(0, dot) + "-" + std::to_string(n) + fileName.substr(dot);
}

// Gives the written file the name unless that is taken (false). A file system without the no-replace
// rename gets a hard link, which never replaces either.
bool PlaceWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  // These two codes mean that the no-replace flag is not supported here, and only they lead to the
  // hard link. Other errors are real failures.
  if (errno != EINVAL && errno != ENOSYS) throw EFOpenError(CannotCreate(to));
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return false;
    throw EFOpenError(CannotCreate(to));
  }
  ::unlink(from.c_str());
  return true;
}


}  // namespace

std::string WriteLinesToFile(const std::vector<std::string>& lines, const std::string& fileName,
                             TSpoolName naming) {
  const std::filesystem::path target(fileName);
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  // Same folder as the target, because a rename cannot cross file systems. mkstemp overwrites the
  // X's in place and creates the file for its owner only; the file keeps those permissions under
  // its final name.
  std::string hidden = JoinPath(folder, ".spool-XXXXXX");
  const int fd = ::mkstemp(hidden.data());
  if (fd < 0) throw EFOpenError(CannotCreate(fileName));
  ::close(fd);
  std::string placed = fileName;
  try {
    {
      // The inner block closes the stream before the rename, so the file is complete when its
      // final name appears.
      FileStream file(hidden, FileMode::OpenReadWrite);
      WriteLines(lines, file);
      file.Flush();
    }
    if (naming == TSpoolName::Replace) {
      if (::rename(hidden.c_str(), fileName.c_str()) != 0) throw EFOpenError(CannotCreate(fileName));
    } else {
      // Tries the plain name first, then "-1" up to "-9999". When "-9999" is taken as well, n is
      // 10000 and the loop gives up.
      for (int n = 1; !PlaceWithoutReplacing(hidden, placed); ++n) {
        if (n > kMaxSpoolNumber)
          throw EFOpenError("Cannot create file \"" + fileName + "\". Every numbered name is taken");
        placed = NumberedName(fileName, n);
      }
    }
  } catch (...) {
    // Reached only while the final name has not been given, so no placed file is lost here.
    EraseFileQuietly(hidden);
    throw;
  }
  SyncFolder(folder);  // the new name survives a crash
  return placed;
}

void TSMTPFile::AppendBody(std::string_view text) {
  std::string whole;
  // Joining the old lines first lets one loop split everything. Body "a" with "b\n\nc" appended
  // gives "a", "b", "" and "c"; an old entry that holds a line break is split too.
  for (const std::string& line : BodyLines) whole += line + "\r\n";
  whole += text;
  BodyLines.clear();
  for (std::size_t at = 0; at < whole.size();) {
    const std::size_t end = whole.find_first_of("\r\n", at);
    if (end == std::string::npos) {
      BodyLines.push_back(whole.substr(at));
      break;
    }
    BodyLines.push_back(whole.substr(at, end - at));
    // CR LF counts as one line end, a lone CR or LF as one each, so "\n\r" ends two lines.
    at = end + (whole.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

TSMTPFile::TSMTPFile() = default;

TSMTPFile::~TSMTPFile() = default;

// The qualified name matters: inside the class a plain Now() would call this method again without
// end.
TDateTime TSMTPFile::Now() const { return clock_ ? clock_() : tesser::Now(); }

void TSMTPFile::CheckHeaderTexts() const {
  // An empty line ends the recipient block of a spool file, so an empty entry would cut the block
  // short. The message counts recipients from 1.
  for (std::size_t i = 0; i < rcptName_.size(); ++i)
    if (rcptName_[i].empty() || HoldsLineBreak(rcptName_[i]))
      throw EMessageError("Recipient " + std::to_string(i + 1) + " is empty or holds a line break");
  // A line break in one of these would let the rest of the text start a header line of its own.
  const std::pair<const char*, const std::string*> single[] = {{"sender name", &fromName_},
                                                               {"sender address", &fromEmail_},
                                                               {"Subject", &hdrSubject_},
                                                               {"Reply-To", &hdrReply_}};
  for (const auto& [what, text] : single)
    if (HoldsLineBreak(*text)) throw EMessageError(std::string("The ") + what + " holds a line break");
  const std::pair<const char*, const std::string*> folded[] = {{"To", &hdrTo_}, {"CC", &hdrCC_}};
  for (const auto& [what, text] : folded)
    if (!HoldsOnlyContinuations(*text))
      throw EMessageError(std::string("The ") + what +
                          " header holds a line break that does not continue it");
  // Only the file name reaches the part headers, so a line break in a folder name does not matter.
  for (const std::string& path : emailFiles_)
    if (HoldsLineBreak(FileNamePart(path)))
      throw EMessageError("The name of the file " + path + " holds a line break");
}

void TSMTPFile::AddHeaderLine(std::string line) {
  HeaderLineHook(line, kHeaderLineSize);
  if (!line.empty()) OutputLines.push_back(std::move(line));
}

void TSMTPFile::HeaderLineHook(std::string& line, int size) {
  // Compose sets boundary_ only when files are attached. The new text is a single entry with a
  // folded line inside, and it is set before the handler runs, so OnHeaderLine sees the multipart
  // form.
  if (!boundary_.empty() && line.size() >= 13 &&
      SameTextAscii(std::string_view(line).substr(0, 13), "CONTENT-TYPE:"))
    line = "Content-Type: multipart/mixed;\r\n\tboundary=\"" + boundary_ + "\"";
  if (onHeaderLine_) onHeaderLine_(*this, line, size);
}

bool TSMTPFile::NextBodyLine(std::string& line, std::size_t maxLen) {
  // Queued lines go first: the multipart preamble must precede the body, and the rest of a split
  // line must follow its first piece.
  if (!queued_.empty()) {
    line = std::move(queued_.front());
    queued_.pop_front();
  } else if (style_ == TSMTPFileStyle::Control && !BodyLines.empty()) {
    line = std::move(BodyLines.front());
    // Control style uses the body up, so a second composition finds no body lines; Standard style
    // moves bodyIndex_ instead and can repeat.
    BodyLines.erase(BodyLines.begin());
  } else if (style_ == TSMTPFileStyle::Standard && bodyIndex_ < BodyLines.size()) {
    line = BodyLines[bodyIndex_++];
  } else {
    return false;
  }
  // Nothing of a long line is lost: the rest comes next.
  if (line.size() > maxLen) {
    // Put at the front to keep the order. With maxLen 4098 a line of 10000 characters goes out as
    // 4098, 4098 and 1804.
    queued_.push_front(line.substr(maxLen));
    line.resize(maxLen);
  }
  return true;
}

// Hands out one line per call, in a fixed order: queued and body lines, then lines from OnGetData,
// then the attachments. State kept between calls decides the stage, not the line number passed in,
// which is ignored here.
void TSMTPFile::BodyLineProvider(int, std::string& line, bool& more, int maxLen) {
  more = true;
  // At least 1, since pieces of length 0 would never use up a line.
  const std::size_t limit = static_cast<std::size_t>(std::max(maxLen, 1));
  if (NextBodyLine(line, limit)) return;

  if (dataPhase_) {
    ++dataLineNumber_;
    bool handed = false;
    std::string data;
    if (onGetData_) {
      // Preset to true, so a handler that only fills in data goes on being asked; it must set
      // false to stop. Without a handler the phase ends at once.
      handed = true;
      onGetData_(*this, dataLineNumber_, data, maxLen, handed);
    }
    if (handed) {
      // Goes through the queue so that overlong handler data is split like a body line.
      queued_.push_back(std::move(data));
      NextBodyLine(line, limit);
      return;
    }
    // Stays false until the next Compose, so the handler is not asked again between attachments.
    dataPhase_ = false;
  }

  if (attachment_.IsOpen()) {
    // A false result ends the file, but whatever the reader left in line still goes out with this
    // call.
    if (!ReadBase64FileLine(attachment_, line)) {
      CloseBase64File(attachment_);
      // After the last file the closing boundary is queued; otherwise the next call opens the
      // following file.
      if (++fileIndex_ == emailFiles_.size()) {
        queued_.push_back("");
        queued_.push_back("--" + boundary_ + "--");
      }
    }
    return;
  }

  if (fileIndex_ < emailFiles_.size()) {
    const std::string& path = emailFiles_[fileIndex_];
    OpenBase64File(attachment_, path);
    const std::string name = Quoted(FileNamePart(path));
    line.clear();
    // Replacing the queue loses nothing, because NextBodyLine has just found it empty. This call
    // itself returns an empty line, which separates the boundary from the text before it.
    queued_ = {"--" + boundary_,
               "Content-Type: application/octet-stream;",
               "\tname=" + name,
               "Content-Transfer-Encoding: base64",
               "Content-Disposition: attachment;",
               "\tfilename=" + name,
               ""};
    return;
  }
  more = false;
}

void TSMTPFile::Compose(bool withRecipients) {
  // Comes before the clear, so a refused header text leaves the earlier OutputLines in place.
  CheckHeaderTexts();
  OutputLines.clear();
  if (withRecipients) {
    for (const std::string& recipient : rcptName_) AddLine(recipient);
    AddLine("");
  }

  // A composition that raised may have left a file open and lines queued; this reset keeps them
  // out of the new message.
  dataPhase_ = true;
  dataLineNumber_ = 0;
  fileIndex_ = 0;
  CloseBase64File(attachment_);
  bodyIndex_ = 0;
  queued_.clear();
  // Read once, so the boundary and the Date line come from the same moment.
  const TDateTime now = Now();
  boundary_.clear();
  // Must happen before the header lines are added, since HeaderLineHook looks at boundary_. The
  // queued lines come out after the headers and make the body text the first part.
  if (!emailFiles_.empty()) {
    boundary_ = "= Multipart Boundary " + FormatDateTime("mmmddyyhhnn", now);
    queued_ = {"This is a multipart MIME message.",
               "",
               "--" + boundary_,
               "Content-Type: text/plain; charset=\"" + charSet_ + "\"",
               "Content-Transfer-Encoding: 7bit",
               ""};
  }

  // Added with AddLine, so these lines pass neither HeaderLineHook nor OnHeaderLine.
  if (tesserHeaders_.Size() > 0)
    for (std::string& line : SplitLines(tesserHeaders_.ToString())) AddLine(std::move(line));

  AddHeaderLine(fromName_.empty() ? "From: <" + fromEmail_ + ">"
                                  : "From: \"" + fromName_ + "\" <" + fromEmail_ + ">");
  AddHeaderLine("To: " + hdrTo_);
  if (!hdrCC_.empty()) AddHeaderLine("CC: " + hdrCC_);
  if (!hdrReply_.empty()) AddHeaderLine("Reply-To: " + hdrReply_);
  AddHeaderLine("Subject: " + hdrSubject_);
  if (style_ == TSMTPFileStyle::Standard) AddHeaderLine("Date: " + FormatDateTime(kDateFormat, now));
  AddHeaderLine("Mime-Version: 1.0");
  // With files attached, HeaderLineHook turns this into the multipart line; the charset then
  // stands in the first part's header.
  AddHeaderLine("Content-Type: text/plain; charset=\"" + charSet_ + "\"");
  AddLine("");

  for (int lineNum = 1;; ++lineNum) {
    std::string line;
    bool more = true;
    BodyLineProvider(lineNum, line, more, kDataLineSize);
    if (!more) break;
    // The queue sends these lines as SMTP data unchanged, where a leading dot is taken away again.
    if (!line.empty() && line.front() == '.') line.insert(0, ".");
    AddLine(std::move(line));
  }
  CloseBase64File(attachment_);
}

bool TSMTPFile::WriteSpoolFile(const std::string& fileName, bool withRecipients, TSpoolName naming) {
  Compose(withRecipients);
  // Assigned only after the file is in place, so the old name stays when this raises. With Keep it
  // may be a numbered name.
  outputFileName_ = WriteLinesToFile(OutputLines, fileName, naming);
  return true;
}

bool TSMTPFile::ComposeToStream(Stream& stream) {
  Compose(false);
  // Added after Compose, so the dot is not doubled. WriteLines adds its own CR LF, and the stream
  // ends in ".", CR LF, CR LF.
  AddLine(".\r\n");
  WriteLines(OutputLines, stream);
  return true;
}

bool TSMTPFile::PrepareEnvelopes(IMailEncryptor& engine, MemoryStream& composed, MemoryStream& prepared,
                                 TSHA1Digest& digest) {
  ComposeToStream(composed);
  // Composing leaves the position at the end; the engine has to read from the start.
  composed.SetPosition(0);
  return engine.PrepareMail(composed, prepared, true, digest);
}

void TSMTPFile::FillEnvelope(const std::string& recipient, bool showSubject, MemoryStream& encrypted) {
  const auto random = [&](std::uint32_t bound) {
    // The remainder keeps a source set through SetRandom within the bound as well.
    return (random_ ? random_(bound) : SystemRandom(bound)) % bound;
  };
  // Separate statements fix the order of the draws (255, 255, 5), which operands of one expression
  // would not. Draws of 10, 6 and 1 give 110 * 60 * 3 = 19800, so the boundary is
  // "QOR-ENVELOPE19800"; the largest product, 654192, fits 32 bits.
  const std::uint32_t a = random(255);
  const std::uint32_t b = random(255);
  const std::uint32_t c = random(5);
  const std::string boundary = "QOR-ENVELOPE" + std::to_string((100 + a) * (54 + b) * (2 + c));
  const TDateTime now = Now();

  OutputLines.clear();
  // Starts with the recipient and an empty line, like a spool file. The lines bypass the header
  // hook, so OnHeaderLine does not see envelope headers.
  for (std::string line : {
           recipient,
           std::string(),
           "From: " + fromEmail_,
           "To: \"QOR-ENVELOPE:\" <" + recipient + ">",
           showSubject ? "Subject: " + hdrSubject_
                       : "Subject: Encrypted TesserMail Envelope for " + recipient,
           "Date: " + FormatDateTime(kDateFormat, now),
           "Message-Id: <\"QOR-ENVELOPE." + FormatDateTime("ddmmmyyhhnnss", now) + recipient + "\">",
           std::string("Mime-Version: 1.0"),
           "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"",
           std::string(),
           std::string("This is a multipart message in MIME format"),
           std::string(),
           "--" + boundary,
           std::string("Content-Type: text/plain; charset=\"us-ascii\""),
           std::string("Content-Transfer-Encoding: 7bit"),
           std::string(),
           std::string("This is a private QOR TesserMail Envelope Format 2.0 for"),
           "To: " + recipient,
           std::string("If you are using TesserMail 2.12 or earlier Upgrade FREE to the latest TesserMail"),
           std::string("to support the New Format Encrypted Envelopes decrypt messages"),
           std::string(),
           "--" + boundary,
           std::string("Content-Type: application/TesserMail; name=\"Message.QOR\""),
           std::string("Content-Transfer-Encoding: Base64"),
           std::string("Content-Disposition: attachment; filename=\"Message.QOR\""),
           std::string(),
       })
    AddLine(std::move(line));
  encrypted.SetPosition(0);
  // The reader returns false along with the last line, so the line is added before the loop ends.
  // An empty stream adds none.
  for (bool remains = encrypted.Size() > 0; remains;) {
    std::string line;
    remains = ReadBase64StreamLine(encrypted, line);
    AddLine(std::move(line));
  }
  AddLine("");
  AddLine("--" + boundary);
}

bool TSMTPFile::WriteEnvelopes(IMailEncryptor& engine, const TEnvelopeEvent& onEnvelope) {
  MemoryStream composed;
  MemoryStream prepared;
  TSHA1Digest digest{};
  if (!PrepareEnvelopes(engine, composed, prepared, digest)) {
    // The only case in which the handler gets a stream. It belongs to this call and must not be
    // kept.
    if (onEnvelope) onEnvelope(&composed);
    return false;
  }
  bool written = false;
  // A copy, because the handler may change RcptName() during the loop.
  const std::vector<std::string> recipients = rcptName_;
  for (const std::string& recipient : recipients) {
    MemoryStream encrypted;
    // Each encryption reads the prepared stream from the start, so it is rewound for every
    // recipient.
    prepared.SetPosition(0);
    if (engine.EncryptMail(prepared, encrypted, digest, fromEmail_, fromName_, recipient)) {
      FillEnvelope(recipient, engine.RecipientShowsSubject(), encrypted);
      written = true;
    } else {
      // No usable key: this recipient gets the plain message.
      OutputLines.clear();
      AddLine(recipient);
      AddLine("");
      for (std::string& line : SplitLines(composed.ToString())) AddLine(std::move(line));
    }
    // OutputLines now holds this recipient's message; the handler must take it here, as the next
    // recipient overwrites it.
    if (onEnvelope) onEnvelope(nullptr);
  }
  // False does not mean that nothing was handed out: every recipient may have received the plain
  // message.
  return written;
}

bool TSMTPFile::SendByMapi(const std::vector<std::string>& to, const std::vector<std::string>& cc,
                           const std::vector<std::string>& bcc, const std::vector<std::string>& files,
                           bool dialog) {
  // Works without Compose: the recipients come from the arguments, the body lines are joined as
  // they are with no dots doubled, and OutputLines stays unchanged.
  TEmail mail;
  if (!to.empty()) mail.SetRecipient(to);
  if (!cc.empty()) mail.SetCC(cc);
  if (!bcc.empty()) mail.SetBcc(bcc);
  if (!files.empty()) mail.SetAttachment(files);
  std::string text;
  for (const std::string& line : BodyLines) text += line + "\r\n";
  mail.SetLongText(text);
  mail.SetSubject(hdrSubject_);
  mail.SetShowDialog(dialog);
  // Cleared first, so false with an empty LastError() tells the caller that the person cancelled
  // the dialog.
  lastError_.clear();
  const MAPI_ULONG result = mail.Send();
  if (result == SUCCESS_SUCCESS) return true;
  // A person who cancels the mail client's dialog has said so already: nothing to report.
  if (dialog && result == MAPI_USER_ABORT) return false;
  lastError_ = "The message was not sent (MAPI error " + std::to_string(result) + ")";
  return false;
}

bool TSMTPFile::SendEnvelopesByMapi(IMailEncryptor& engine) {
  lastError_.clear();
  MemoryStream composed;
  MemoryStream prepared;
  TSHA1Digest digest{};
  if (!PrepareEnvelopes(engine, composed, prepared, digest)) {
    lastError_ = "The message could not be prepared for encryption";
    return false;
  }
  std::vector<std::string> missed;
  const std::vector<std::string> recipients = rcptName_;
  for (const std::string& recipient : recipients) {
    MemoryStream encrypted;
    prepared.SetPosition(0);
    if (!engine.EncryptMail(prepared, encrypted, digest, fromEmail_, fromName_, recipient)) {
      // Unlike WriteEnvelopes, this sends no plain message instead; the recipient is only
      // reported.
      missed.push_back(recipient);
      continue;
    }
    const bool showSubject = engine.RecipientShowsSubject();
    // Lives until the end of this pass, so the file still exists while Send reads it through its
    // path.
    TTempFileStream file;
    encrypted.SetPosition(0);
    file.CopyFrom(encrypted, 0);
    // The attachment is passed by path, so the bytes must have left this stream's buffer before
    // Send.
    file.Flush();
    TEmail mail;
    const std::string name = mail.ResolveDisplayName(recipient);
    // Falls back to the address when no display name is found.
    mail.Recipient().push_back(name.empty() ? recipient : name);
    mail.SetText(kEnvelopeNote);
    mail.SetSubject(showSubject ? hdrSubject_ : "TesserMail Encrypted Envelope for " + recipient);
    mail.SetShowDialog(false);
    mail.SetAttachment({file.Path()});
    if (mail.Send() != SUCCESS_SUCCESS) missed.push_back(recipient);
  }
  if (!missed.empty()) {
    lastError_ = "No encrypted envelope was sent to";
    // Two missed recipients a and b give "No encrypted envelope was sent to a, b". Encryption
    // failures and failed sends are listed alike.
    for (std::size_t i = 0; i < missed.size(); ++i) lastError_ += (i ? ", " : " ") + missed[i];
  }
  return missed.empty();
}

}  // namespace tesser
