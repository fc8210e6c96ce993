/*
 * Keeps a mail message in memory and moves it to and from mail text, files and the programs that
 * open its attachments. Saving and loading each create an encoder or decoder for that one call;
 * the decoder passes the top header lines back through ParseHeaders. The content type is worked
 * out from body and attachments on request and stored again, even through a const message. Copies
 * of opened attachments lie in a temporary folder that the message owns and erases at its end.
 */
#include "mail/Message.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "mail/MailErrors.h"
#include "mail/MailStrings.h"
#include "mail/MailText.h"
#include "mail/MessageDecoder.h"
#include "mail/MessageEncoder.h"
#include "platform/CommandRunner.h"
#include "platform/Exception.h"

namespace tesser {
namespace {

// The decoder names an unnamed representation of the body "_alt." plus its index, such as
// "_alt.0". ContentType recognises such parts by this prefix.
bool IsAlternativePart(const TmsAttItem& item) {
  return StartsWithText(FileNamePart(item.FileName()), "_alt.");
}

// One unreadable address must not keep the whole message from being shown: it keeps its text.
void ReadAddress(std::string_view text, TmsMailAddress& address) {
  try {
    ParseMailAddress(text, address);
  } catch (const Exception&) {
    // Both fields are set, so nothing a failed parse may have stored is left in the address.
    address.SetName("");
    address.SetAddress(TrimView(text));
  }
}

}  // namespace

// ---- TmsCustomMessage

TmsCustomMessage::TmsCustomMessage() = default;

TmsCustomMessage::~TmsCustomMessage() {
  // With an error code the removals report failure instead of throwing; an exception leaving a
  // destructor would end the program.
  std::error_code ignored;
  for (const std::string& path : launchedFiles_) std::filesystem::remove(path, ignored);
  if (!privateFolder_.empty()) std::filesystem::remove_all(privateFolder_, ignored);
}

void TmsCustomMessage::SetSubject(std::string_view subject) { subject_ = CutToField(subject); }

void TmsCustomMessage::SetAttachments(const TmsAttList& attachments) {
  // A message given its own list must skip the copying, because Clear would empty the source
  // first.
  if (&attachments != &attachments_) {
    attachments_.Clear();
    for (const TmsAttItem& source : attachments) {
      TmsAttItem& item = attachments_.Add();
      item.Data() = MemoryStream(source.Data().Bytes());
      // The name is set first, so that the type and encoding taken from the source have the last
      // word.
      item.SetFileName(source.FileName());
      item.SetContentType(source.ContentType());
      item.SetEncoding(source.Encoding());
    }
  }
  contentType_ = attachments_.Count() == 0 ? "text/plain" : "multipart/mixed";
}

// The order of the tests decides. A body with the single attachment "_alt.0" gives
// "multipart/alternative", because that test comes before the one for a body with attachments. The
// stored type counts only for a body without attachments, which is how a "text/html" set by the
// decoder survives.
std::string TmsCustomMessage::ContentType() const {
  const int count = attachments_.Count();
  const auto onlyAttachmentNamed = [&](std::string_view name) {
    return count == 1 && body_.empty() && LowerCase(FileNamePart(attachments_.Items(0).FileName())) == name;
  };
  // Starting from count > 0 keeps an empty list from passing as all alternative.
  bool allAlternative = count > 0;
  for (const TmsAttItem& item : attachments_) allAlternative = allAlternative && IsAlternativePart(item);

  if (encoding_ == meUU)
    contentType_.clear();
  else if (allAlternative)
    contentType_ = "multipart/alternative";
  else if (onlyAttachmentNamed("_rtfbody.rtf"))
    contentType_ = "text/rtf";
  else if (onlyAttachmentNamed("_htmbody.htm"))
    contentType_ = "text/html";
  else if (body_.empty())
    contentType_ = count == 1   ? attachments_.Items(0).ContentType()
                   : count == 0 ? "text/plain"
                                : "multipart/mixed";
  else if (count > 0)
    contentType_ = "multipart/mixed";
  else if (contentType_.empty())
    contentType_ = "text/plain";
  return contentType_;
}

void TmsCustomMessage::SetContentType(std::string_view contentType) {
  contentType_ = LowerCase(CutToField(contentType));
}

void TmsCustomMessage::Validate() const {
  if (sender_.Address().empty()) throw EMessageError(MailString(SSenderRequired));
}

// The tag, the runner and the opened copies are left alone. Another program may still be showing a
// copy, so those files wait for the destructor.
void TmsCustomMessage::Clear() {
  body_.clear();
  attachments_.Clear();
  sender_.Clear();
  headers_.clear();
  subject_.clear();
  encoding_ = meMIME;
  charSet_ = csUSASCII;
  contentType_.clear();
}

// The runner and the opened copies are not taken over: with a shared private folder, the first
// message destroyed would erase the other's files.
void TmsCustomMessage::Assign(const TmsCustomMessage& source) {
  if (&source == this) return;
  sender_ = source.sender_;
  subject_ = source.subject_;
  encoding_ = source.encoding_;
  charSet_ = source.charSet_;
  headers_ = source.headers_;
  body_ = source.body_;
  attachments_.Assign(source.attachments_);
  contentType_ = source.ContentType();
  tag_ = source.tag_;
}

void TmsCustomMessage::SaveToFile(const std::string& fileName) {
  FileStream file(fileName, FileMode::Create);
  SaveToStream(file);
}

std::string TmsCustomMessage::SaveAttachmentTo(int index, std::string_view folder) const {
  const TmsAttItem& item = attachments_.Items(index);
  // An empty folder stays empty here, which makes the path relative to the current directory. The
  // index goes along so that the safe name can depend on it.
  const std::string path = AddTrailingBackslash(folder) + SafeAttachmentFileName(item.FileName(), index);
  FileStream file(path, FileMode::Create);
  const std::vector<std::uint8_t>& data = item.Data().Bytes();
  file.WriteBuffer(data.data(), data.size());
  return path;
}

// The folder is made on first use and then kept. mkdtemp writes the final name over the X's, so it
// needs a writable buffer, and it creates the folder for the current user alone. The member is set
// only on success, so a failed attempt is repeated on the next call.
const std::string& TmsCustomMessage::PrivateFolder() {
  if (privateFolder_.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tesser-att-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw EFOpenError("Cannot create folder \"" + pattern + "\"");
    privateFolder_ = pattern;
  }
  return privateFolder_;
}

void TmsCustomMessage::OpenAttachment(int index) {
  // Checked before anything is saved, so a blank name creates neither folder nor file.
  if (attachments_.Items(index).FileName().empty())
    throw Exception(FormatMailString(SAttachmentNameBlank, index));
  const std::string path = SaveAttachmentTo(index, PrivateFolder());
  // Recorded before the opener runs, so the destructor erases the copy even when opening fails.
  launchedFiles_.push_back(path);
  CommandRunner& runner = runner_ ? *runner_ : DefaultCommandRunner();
  const int error = runner.Open(path);
  if (error != 0) throw Exception(FormatMailString(SShellExecError, error));
}

// ---- TmsMessage

void TmsMessage::Validate() const {
  TmsCustomMessage::Validate();
  // One address in any of the three lists is enough; entries with an empty address do not count.
  for (const TmsAddressList* list : {&recipients_, &cc_, &bcc_})
    for (const TmsMailAddress& address : *list)
      if (!address.Address().empty()) return;
  throw EMessageError(MailString(SRecipientRequired));
}

void TmsMessage::SaveToStream(Stream& stream) { TmsMessageEncoder(*this).EncodeMessage(stream); }

void TmsMessage::LoadFromStream(Stream& stream) {
  LoadFromStream(stream, TmsMessageDecoder::kDefaultMaxInput);
}

void TmsMessage::LoadFromStream(Stream& stream, std::size_t max_input) {
  // The decoder checks the size in its constructor, before it is given the message, which is why a
  // stream that is too large changes nothing.
  TmsMessageDecoder(stream, max_input).DecodeMessage(*this);
}

void TmsMessage::Clear() {
  TmsCustomMessage::Clear();
  cc_.Clear();
  bcc_.Clear();
  recipients_.Clear();
}

void TmsMessage::ParseHeaders(TmsHeaders lines) {
  ReadAddress(HeaderFieldValue(lines, "FROM"), Sender());
  // Both lists are appended to, so parsing the same headers twice would list each address twice.
  // The decoder cuts the lists back to their earlier length before it reads a message again.
  for (const auto& [name, list] : {std::pair{"TO", &recipients_}, std::pair{"CC", &cc_}}) {
    for (const std::string& item : GetHeaderAddressList(lines, name)) {
      TmsMailAddress address;
      ReadAddress(item, address);
      list->Add(address);
    }
  }
  const std::string subject = HeaderFieldValue(lines, "Subject");
  // A missing or empty subject leaves the present one in place.
  if (!subject.empty()) SetSubject(subject);
  const std::string priority = HeaderFieldValue(lines, "X-Priority");
  // Only the exact texts "1" and "5" count; "3" or a missing header gives ptNormal.
  priority_ = priority == "1" ? ptHigh : priority == "5" ? ptLow : ptNormal;
  if (!HeaderFieldValue(lines, "Return-receipt-to").empty()) returnReceipt_ = true;
  // This must come last, since the lookups above still read the lines.
  Headers() = std::move(lines);
}

void TmsMessage::Assign(const TmsCustomMessage& source) {
  if (&source == this) return;
  // A source of another message class has no recipient lists to give, so this message keeps its
  // own lists, priority and receipt flag and takes only the common fields.
  if (const auto* message = dynamic_cast<const TmsMessage*>(&source)) {
    recipients_.Assign(message->recipients_);
    cc_.Assign(message->cc_);
    bcc_.Assign(message->bcc_);
    priority_ = message->priority_;
    returnReceipt_ = message->returnReceipt_;
  }
  TmsCustomMessage::Assign(source);
}

}  // namespace tesser
