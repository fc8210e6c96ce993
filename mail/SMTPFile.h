#pragma once
// TSMTPFile composes an RFC 822 message from simple properties (sender, header texts, body lines, files
// to attach) into OutputLines and hands it on: as a spool file for the outgoing-mail queue (recipient
// lines, an empty line, the message), as a stream, as one encrypted envelope per recipient, or through
// Simple MAPI. It opens no sockets; everything runs on the caller's thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/MailEncryptor.h"
#include "mail/Base64Lines.h"
#include "mail/CryptoFormUpdate.h"
#include "platform/DateTime.h"
#include "platform/Stream.h"

namespace tesser {

class TSMTPFile;
class TTesserCrypto;

// Asked for data lines after the body lines: fill msgLine (at most maxLen characters) or set more False.
using TSmtpGetDataEvent =
    std::function<void(TSMTPFile& sender, int lineNum, std::string& msgLine, int maxLen, bool& more)>;
// Sees each header line, which it may change or empty (an empty line is left out).
using TSmtpHeaderLineEvent = std::function<void(TSMTPFile& sender, std::string& msg, int size)>;
// After each envelope recipient with no stream; with the composed plain message when preparing fails.
using TEnvelopeEvent = std::function<void(MemoryStream* stream)>;

// What a spool write does when its name is taken.
enum class TSpoolName {
  Replace,  // the new file takes the name
  Keep,     // the waiting file stays; the new one gets "-1", "-2", ... before its extension
};

// How a build of the component composes: the control's build writes no Date line and consumes the
// body lines as it hands them out.
enum class TSMTPFileStyle { Standard, Control };

class TSMTPFile {
 public:
  static constexpr int kDataLineSize = 4098;
  static constexpr int kHeaderLineSize = 4099;

  TSMTPFile();
  virtual ~TSMTPFile();
  TSMTPFile(const TSMTPFile&) = delete;
  TSMTPFile& operator=(const TSMTPFile&) = delete;

  // Header texts. CR and LF are refused at composition in all but To and CC, which may hold
  // continuation lines (CR LF followed by blanks or tabs).
  const std::string& FromName() const { return fromName_; }
  void SetFromName(std::string_view value) { fromName_ = value; }
  const std::string& FromEmail() const { return fromEmail_; }
  void SetFromEmail(std::string_view value) { fromEmail_ = value; }
  // Recipient addresses, one per entry: the spool file's recipient block and the envelope recipients.
  std::vector<std::string>& RcptName() { return rcptName_; }
  void SetRcptName(const std::vector<std::string>& lines) { rcptName_ = lines; }
  const std::string& HdrTo() const { return hdrTo_; }
  void SetHdrTo(std::string_view value) { hdrTo_ = value; }
  // Empty: no CC line.
  const std::string& HdrCC() const { return hdrCC_; }
  void SetHdrCC(std::string_view value) { hdrCC_ = value; }
  // Empty: no Reply-To line.
  const std::string& HdrReply() const { return hdrReply_; }
  void SetHdrReply(std::string_view value) { hdrReply_ = value; }
  const std::string& HdrSubject() const { return hdrSubject_; }
  void SetHdrSubject(std::string_view value) { hdrSubject_ = value; }
  const std::string& CharSet() const { return charSet_; }
  // Full paths of the files to attach.
  std::vector<std::string>& EmailFiles() { return emailFiles_; }
  void SetEmailFiles(const std::vector<std::string>& lines) { emailFiles_ = lines; }
  // Extra header text put ahead of the composed headers (the sender's key header lines).
  MemoryStream& TesserHeaders() { return tesserHeaders_; }
  // The spool file of the last WriteSpoolFile.
  const std::string& OutputFileName() const { return outputFileName_; }
  void SetOnGetData(TSmtpGetDataEvent handler) { onGetData_ = std::move(handler); }
  void SetOnHeaderLine(TSmtpHeaderLineEvent handler) { onHeaderLine_ = std::move(handler); }

  // The message text, one line per entry.
  std::vector<std::string> BodyLines;
  void ClearBody() { BodyLines.clear(); }
  // The body's text (each line ended by CR LF) followed by the text becomes the body, split again at
  // CR LF, LF or CR: so the text starts a new line, and a line break at its end adds no empty line.
  void AppendBody(std::string_view text);
  // The composed lines; an entry may hold a line break of its own (the multipart Content-Type).
  std::vector<std::string> OutputLines;

  // The clock behind the Date line, the multipart boundary and the envelope stamps.
  void SetClock(std::function<TDateTime()> clock) { clock_ = std::move(clock); }
  // Random numbers below the bound for the envelope boundaries.
  void SetRandom(std::function<std::uint32_t(std::uint32_t bound)> random) { random_ = std::move(random); }
  void SetStyle(TSMTPFileStyle style) { style_ = style; }

  // Composes (with the recipient block when asked) and writes the lines through WriteLinesToFile;
  // OutputFileName becomes the name used. A failed composition (an attachment that cannot be read, an
  // exception in OnGetData, a refused header text) raises and leaves no file.
  bool WriteSpoolFile(const std::string& fileName, bool withRecipients,
                      TSpoolName naming = TSpoolName::Replace);
  // Composes without recipient block, adds a last ".\r\n" item and writes the lines to the stream.
  bool ComposeToStream(Stream& stream);
  // One message per RcptName entry: an encrypted envelope, or the plain message when that recipient's
  // encryption fails; OutputLines holds the last one. True when at least one envelope was written.
  bool WriteEnvelopes(IMailEncryptor& engine, const TEnvelopeEvent& onEnvelope = {});
  // Sends the composition's text through Simple MAPI; true when MAPI reports success, else LastError()
  // names the MAPI error.
  bool SendByMapi(const std::vector<std::string>& to, const std::vector<std::string>& cc,
                  const std::vector<std::string>& bcc, const std::vector<std::string>& files, bool dialog);
  // Sends each recipient its encrypted envelope as the attachment "Message.QOR" through Simple MAPI.
  // True only when every recipient got one; LastError() names the others.
  bool SendEnvelopesByMapi(IMailEncryptor& engine);
  const std::string& LastError() const { return lastError_; }

  // The control's encryption into files of the folder (a path ending in "/"): one file per RcptName
  // entry, "Message.QOR" for a single one (replacing the file), else "Temp.QOR[k]" for entry k from 0.
  // OutputFileName names the last file written. A recipient whose encryption fails gets no file (never
  // the plain message under a ciphertext name): False, with the engine's LastError in LastError(). The
  // engine's progress shows through ShowCryptoProgress meanwhile, and its window is closed at the end.
  bool EncryptToFiles(TTesserCrypto& engine, const std::string& folder);
  // Makes the progress windows of EncryptToFiles; none (the default) shows nothing.
  void SetProgressViews(IProgressViewFactory* views) { progressViews_ = views; }
  // The engine's progress handler during EncryptToFiles: UpdateCryptoForm over its progress record.
  void ShowCryptoProgress();

  // Passes the line through HeaderLineHook and adds it unless it came back empty.
  void AddHeaderLine(std::string line);
  void AddLine(std::string line) { OutputLines.push_back(std::move(line)); }

 protected:
  // Gives the next data line of the composition, or sets more False when there is none. A line longer
  // than maxLen is handed out in pieces.
  virtual void BodyLineProvider(int lineNum, std::string& line, bool& more, int maxLen);
  // With a boundary set, turns the Content-Type line into the multipart one; then OnHeaderLine.
  virtual void HeaderLineHook(std::string& line, int size);

 private:
  void CheckHeaderTexts() const;
  void Compose(bool withRecipients);
  // Composes into a stream and prepares it; false (with OnEnvelope given the composed stream) when the
  // engine cannot prepare it.
  bool PrepareEnvelopes(IMailEncryptor& engine, MemoryStream& composed, MemoryStream& prepared,
                        TSHA1Digest& digest);
  void FillEnvelope(const std::string& recipient, bool showSubject, MemoryStream& encrypted);
  TDateTime Now() const;
  // The next body line, the queued lines first; false when none remains.
  bool NextBodyLine(std::string& line, std::size_t maxLen);

  std::string fromName_;
  std::string fromEmail_;
  std::vector<std::string> rcptName_;
  std::string hdrTo_;
  std::string hdrCC_;
  std::string hdrReply_;
  std::string hdrSubject_;
  std::string charSet_ = "iso-8859-1";
  std::vector<std::string> emailFiles_;
  MemoryStream tesserHeaders_;
  std::string outputFileName_;
  TSmtpGetDataEvent onGetData_;
  TSmtpHeaderLineEvent onHeaderLine_;

  // State of one composition.
  std::size_t bodyIndex_ = 0;
  std::deque<std::string> queued_;  // preamble, part headers and closing boundary, ahead of body lines
  std::size_t fileIndex_ = 0;
  std::string boundary_;
  TBase64File attachment_;
  bool dataPhase_ = false;
  int dataLineNumber_ = 0;

  std::function<TDateTime()> clock_;
  std::function<std::uint32_t(std::uint32_t)> random_;
  TSMTPFileStyle style_ = TSMTPFileStyle::Standard;
  std::string lastError_;

  // The engine whose progress shows (not owned) while EncryptToFiles runs, and the window.
  TTesserCrypto* progressEngine_ = nullptr;
  IProgressViewFactory* progressViews_ = nullptr;
  std::unique_ptr<ICryptoProgressView> progressForm_;
};

// The one writer of spool files. Writes the lines, each followed by CR LF, as the file: a hidden file in
// the same folder, flushed to disk and renamed into place, then the folder flushed (where the file
// system allows), so that a reader never sees half of it and a crash does not lose it. Returns the name
// used. EFOpenError when the file cannot be written or, with Keep, every numbered name is taken; the
// hidden file is then gone and what was stored under the name is untouched.
std::string WriteLinesToFile(const std::vector<std::string>& lines, const std::string& fileName,
                             TSpoolName naming = TSpoolName::Replace);

}  // namespace tesser
