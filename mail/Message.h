#pragma once
// The in-memory form of one mail message.
#include <string>
#include <string_view>
#include <vector>

#include "mail/Attachment.h"
#include "mail/Headers.h"
#include "mail/MailAddress.h"
#include "platform/Stream.h"

namespace tesser {

class CommandRunner;

enum TMsgEncoding { meMIME, meUU };
enum TCharSet { csUSASCII, csISO8859 };
enum TPriority { ptLow, ptNormal, ptHigh };

class TmsCustomMessage {
 public:
  TmsCustomMessage();
  // Erases the attachment copies opened through OpenAttachment and their private folder.
  virtual ~TmsCustomMessage();
  TmsCustomMessage(const TmsCustomMessage&) = delete;
  TmsCustomMessage& operator=(const TmsCustomMessage&) = delete;

  TmsMailAddress& Sender() { return sender_; }
  const TmsMailAddress& Sender() const { return sender_; }

  const std::string& Subject() const { return subject_; }
  void SetSubject(std::string_view subject);

  TMsgEncoding Encoding() const { return encoding_; }
  void SetEncoding(TMsgEncoding encoding) { encoding_ = encoding; }
  TCharSet CharSet() const { return charSet_; }
  void SetCharSet(TCharSet charSet) { charSet_ = charSet; }

  TmsHeaders& Headers() { return headers_; }
  const TmsHeaders& Headers() const { return headers_; }
  void SetHeaders(const TmsHeaders& headers) { headers_ = headers; }

  std::vector<std::string>& Body() { return body_; }
  const std::vector<std::string>& Body() const { return body_; }
  void SetBody(const std::vector<std::string>& body) { body_ = body; }

  TmsAttList& Attachments() { return attachments_; }
  const TmsAttList& Attachments() const { return attachments_; }
  // Replaces the attachments by copies (names through SetFileName, then the source's type and
  // encoding); the stored content type becomes "text/plain" or "multipart/mixed".
  void SetAttachments(const TmsAttList& attachments);

  // Derived from what the message holds, in this order: "" for meUU; "multipart/alternative" when every
  // attachment is an "_alt." part; "text/rtf" or "text/html" for a lone "_rtfbody.rtf" or "_htmbody.htm"
  // with an empty body; without body the one attachment's type, "text/plain" or "multipart/mixed";
  // "multipart/mixed" for a body with attachments; else the stored type ("text/plain" when empty).
  // The result is stored.
  std::string ContentType() const;
  // Stored lower-cased.
  void SetContentType(std::string_view contentType);

  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // Full paths of the attachment copies OpenAttachment handed to the opener.
  const std::vector<std::string>& LaunchedFiles() const { return launchedFiles_; }

  // The runner OpenAttachment uses; nullptr means the process-wide one.
  void SetCommandRunner(CommandRunner* runner) { runner_ = runner; }

  // EMessageError 57100 without a sender address.
  virtual void Validate() const;
  // Writes the message as RFC 822/MIME text from position 0 of the stream.
  virtual void SaveToStream(Stream& stream) = 0;
  // Reads RFC 822/MIME text into the message; does not clear it first.
  virtual void LoadFromStream(Stream& stream) = 0;
  // Empties body, attachments, sender, headers, subject and the stored content type; meMIME, csUSASCII.
  virtual void Clear();
  // Takes sender, recipients, subject and such from the top-level header lines.
  virtual void ParseHeaders(TmsHeaders lines) = 0;
  // Copies everything but the opened attachments; the stored content type becomes the source's derived one.
  virtual void Assign(const TmsCustomMessage& source);

  // Creates (or truncates) the file and writes the message into it.
  void SaveToFile(const std::string& fileName);
  // Writes attachment index into folder under its safe file name (SafeAttachmentFileName); returns the path.
  std::string SaveAttachmentTo(int index, std::string_view folder) const;
  // Saves attachment index into this message's private temporary folder and hands it to the opener.
  // Raises 57112 for an attachment without a file name and 57113 when the opener fails.
  void OpenAttachment(int index);

 private:
  const std::string& PrivateFolder();

  TmsMailAddress sender_;
  std::string subject_;
  TMsgEncoding encoding_ = meMIME;
  TCharSet charSet_ = csUSASCII;
  TmsHeaders headers_;
  std::vector<std::string> body_;
  TmsAttList attachments_;
  mutable std::string contentType_ = "text/plain";
  std::vector<std::string> launchedFiles_;
  std::string privateFolder_;
  CommandRunner* runner_ = nullptr;
  int tag_ = 0;
};

class TmsMessage : public TmsCustomMessage {
 public:
  TmsAddressList& Recipients() { return recipients_; }
  const TmsAddressList& Recipients() const { return recipients_; }
  void SetRecipients(const TmsAddressList& list) { recipients_.Assign(list); }
  TmsAddressList& CC() { return cc_; }
  const TmsAddressList& CC() const { return cc_; }
  void SetCC(const TmsAddressList& list) { cc_.Assign(list); }
  TmsAddressList& BCC() { return bcc_; }
  const TmsAddressList& BCC() const { return bcc_; }
  void SetBCC(const TmsAddressList& list) { bcc_.Assign(list); }

  bool ReturnReceipt() const { return returnReceipt_; }
  void SetReturnReceipt(bool value) { returnReceipt_ = value; }
  TPriority Priority() const { return priority_; }
  void SetPriority(TPriority priority) { priority_ = priority; }

  // 57100 without a sender address, then 57101 when Recipients, CC and BCC hold no address.
  void Validate() const override;
  void SaveToStream(Stream& stream) override;
  // Reads at most TmsMessageDecoder::kDefaultMaxInput bytes.
  void LoadFromStream(Stream& stream) override;
  // A larger stream raises EMessageTooLarge and leaves the message as it was.
  void LoadFromStream(Stream& stream, std::size_t max_input);
  // Also empties Recipients, CC and BCC.
  void Clear() override;
  // From, To (appended), CC (appended), Subject, X-Priority, Return-receipt-to; Headers becomes the lines.
  // The lines are taken over, not copied.
  // An address that cannot be parsed (a "<" without ">") is kept as its text, with no name.
  void ParseHeaders(TmsHeaders lines) override;
  // Also copies recipients, CC, BCC, priority and receipt flag from another TmsMessage.
  void Assign(const TmsCustomMessage& source) override;

 private:
  TmsAddressList recipients_;
  TmsAddressList cc_;
  TmsAddressList bcc_;
  bool returnReceipt_ = false;
  TPriority priority_ = ptNormal;
};

}  // namespace tesser
