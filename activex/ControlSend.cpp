// Composing, encrypting per recipient and sending through Simple MAPI.
#include <string>
#include <vector>

#include "activex/ControlEngine.h"
#include "activex/ControlFiles.h"
#include "activex/TesserControl.h"
#include "mail/Email.h"
#include "mail/MapiLibrary.h"
#include "mail/SMTPFile.h"
#include "viewer/AddressText.h"

namespace tesser {
namespace {

constexpr char kKeyNote[] = "Double-Click on MYKEYS.TWK to add ";
constexpr char kKeyNoteEnd[] = "TesserMail Key to your Secure Address Book";

std::vector<std::string> BodyLinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> AddressParts(const std::vector<std::string>& entries) {
  std::vector<std::string> addresses;
  for (const std::string& entry : entries) addresses.push_back(RecipientAddressPart(entry));
  return addresses;
}

// An entry that names a file of the folder only: no path, and not "." or "..".
bool IsBareName(const std::string& entry) {
  return !entry.empty() && entry != "." && entry != ".." && entry.find('/') == std::string::npos;
}

}  // namespace

void TTesserControl::ComposeInto(TControlEngine& engine, TSMTPFile& file) {
  file.SetStyle(TSMTPFileStyle::Control);
  file.SetFromName(senderName_.empty() ? engine.Engine.User : senderName_);
  file.SetFromEmail(senderAddr_.empty() ? engine.Engine.DefaultEmail : senderAddr_);
  file.SetHdrTo(FormatAddressHeader("TO:", to_));
  file.SetHdrCC(FormatAddressHeader("CC:", cc_));
  file.SetHdrSubject(subject);
  file.BodyLines = BodyLinesOf(bodytext);
  engine.Envelopes.AppendSenderKeyHeaders(file.TesserHeaders(), file.FromEmail());
}

std::vector<std::string> TTesserControl::ResolvedAddresses(TEmail& mail) const {
  std::vector<std::string> addresses;
  for (const auto* list : {&to_, &cc_, &bcc_})
    for (const std::string& entry : *list)
      addresses.push_back(mail.ResolveDisplayName(RecipientAddressPart(entry)));
  return addresses;
}

bool TTesserControl::SendMAPI() {
  if (!MapiAvailable()) LoadMapiLibrary();
  TEmail mail;
  const auto engine = StartEngine(true);
  if (!engine || !CheckRecipients() || !CheckSubject()) return false;
  TSMTPFile file;
  ComposeInto(*engine, file);
  const std::vector<std::string> addresses = ResolvedAddresses(mail);
  if (!attachments_.empty()) file.SetEmailFiles(attachments_);
  std::vector<std::string> with_key, without_key;
  engine->Engine.SplitRecipientsByKey(addresses, with_key, without_key);
  // A message that cannot be encrypted for everybody goes to everybody in plain form.
  if (!with_key.empty() && !without_key.empty()) {
    without_key.insert(without_key.begin(), with_key.begin(), with_key.end());
    with_key.clear();
  }

  std::vector<std::string> failures;
  if (!with_key.empty()) {
    for (const std::string& recipient : with_key) {
      // The control's style hands each body line out once: every envelope gets the whole body anew.
      file.BodyLines = BodyLinesOf(bodytext);
      file.SetRcptName({recipient});
      if (!file.SendEnvelopesByMapi(engine->Engine)) failures.push_back(file.LastError());
    }
  } else {
    std::vector<std::string> files = attachments_;
    if (file.TesserHeaders().Size() > 0) {
      const std::string key_file = tempFolder_ + kOwnKeysFile;
      {
        FileStream out(key_file, FileMode::Create);
        file.TesserHeaders().SetPosition(0);
        out.CopyFrom(file.TesserHeaders(), 0);
      }
      files.push_back(key_file);
      file.BodyLines = BodyLinesOf(bodytext + "\r\n\r\n\r\n" + kKeyNote + file.FromName() + "(" +
                                   file.FromEmail() + ")" + "\r\n" + kKeyNoteEnd);
    }
    // Our provider resolves an address to itself: it is given each entry's address part.
    if (!file.SendByMapi(AddressParts(to_), AddressParts(cc_), AddressParts(bcc_), files, false))
      failures.push_back(file.LastError());
  }
  if (failures.empty()) return true;
  errorMsg_.clear();
  for (const std::string& failure : failures) errorMsg_ += (errorMsg_.empty() ? "" : "\r\n") + failure;
  return false;
}

bool TTesserControl::CanEncryptAll() {
  try {
    if (!MapiAvailable()) LoadMapiLibrary();
    TEmail mail;
    const auto engine = StartEngine(true);
    if (!engine || !CheckRecipients()) return false;
    std::vector<std::string> with_key, without_key;
    engine->Engine.SplitRecipientsByKey(ResolvedAddresses(mail), with_key, without_key);
    return without_key.empty() && !with_key.empty();
  } catch (const std::exception& e) {
    errorMsg_ = e.what();
    return false;
  }
}

bool TTesserControl::EncryptMessageFor(const std::string& address) {
  // A host never sends a stale file: every False leaves no message path.
  QORMessage.clear();
  const auto engine = StartEngine(true);
  if (!engine || !CheckRecipients() || !CheckSubject()) return false;
  TSMTPFile file;
  file.SetProgressViews(host_.Views);
  ComposeInto(*engine, file);
  for (const std::string& entry : attachments_) {
    if (IsControlFile(entry))
      file.EmailFiles().push_back(entry);
    else if (IsBareName(entry) && IsControlFile(tempFolder_ + entry))
      file.EmailFiles().push_back(tempFolder_ + entry);
  }
  if (!engine->Engine.FindRecipientKey(address)) return false;
  errorMsg_ = engine->Engine.RecipientKey.ShowSubject ? subject : "Encrypted Envelope for " + address;
  encryptCount_ = 1;
  file.SetRcptName({address});
  const bool written = file.EncryptToFiles(engine->Engine, tempFolder_);
  if (!written) errorMsg_ = file.LastError();
  QORMessage = written ? file.OutputFileName() : "";
  return written;
}

}  // namespace tesser
