// Opening a received message and loading what it holds into the control.
#include <filesystem>

#include "activex/ControlEngine.h"
#include "activex/TesserControl.h"
#include "mail/DotStuffing.h"
#include "mail/Headers.h"
#include "mail/MailDate.h"
#include "mail/Message.h"
#include "platform/DateTime.h"

namespace tesser {
namespace {

constexpr char kDataEnd[] = "\r\n.\r\n";
constexpr char kUnknownDate[] = "Unknown";
constexpr char kStagingFolder[] = ".saving/";

std::string RecipientEntry(const TmsMailAddress& address) {
  if (address.Name().empty()) return address.Address();
  return "\"" + address.Name() + "\" " + address.Address();
}

std::string DateText(const TmsHeaders& headers) {
  const MailDate date = ParseMailDate(HeaderFieldValue(headers, "Date"));
  if (date.dateTime == 0) return kUnknownDate;
  return FormatDateTime("dd/mm/yyyy hh:nn:ss", date.dateTime) + " " + date.zone;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  return text;
}

}  // namespace

bool TTesserControl::DecryptMessage() {
  const auto engine = StartEngine(false);
  MemoryStream input;
  {
    FileStream file(QORMessage, FileMode::OpenRead);
    input.CopyFrom(file, 0);
  }
  input.SetPosition(0);
  MemoryStream decrypted;
  if (!engine->Envelopes.AuthenticateMessage(input, decrypted)) return false;
  LoadDecryptedMessage(*engine, decrypted);
  return true;
}

void TTesserControl::LoadDecryptedMessage(TControlEngine& engine, Stream& decrypted) {
  decrypted.SetPosition(0);
  MemoryStream text;
  text.CopyFrom(decrypted, 0);
  std::string plain = text.ToString();
  // What a mail program sealed is SMTP data: its end marker and stuffed dots are not the message's.
  if (plain.ends_with(kDataEnd)) plain = UnstuffSmtpData(plain);
  MemoryStream source(plain);
  TmsMessage message;
  message.LoadFromStream(source);

  engine.Engine.ImportKeyBlock(message.Headers(), engine.Envelopes.AuthResult == 3);
  senderName_ = message.Sender().Name();
  senderAddr_ = message.Sender().Address();
  to_.clear();
  cc_.clear();
  for (int i = 0; i < message.Recipients().Count(); ++i) to_.push_back(RecipientEntry(message.Recipients().Items(i)));
  for (int i = 0; i < message.CC().Count(); ++i) cc_.push_back(RecipientEntry(message.CC().Items(i)));
  subject = message.Subject();
  dateReceived_ = DateText(message.Headers());
  authentication_ = engine.Envelopes.AuthReport + "\r\n" + engine.Engine.KeyReport;
  dsRecipient_ = "received by " + engine.Engine.OwnKey.DisplayName;
  bodytext = JoinLines(message.Body());

  // Each attachment is saved under its safe name, made unique among the files of the folder, and listed
  // by the name it was saved under.
  const std::string staging = tempFolder_ + kStagingFolder;
  std::filesystem::create_directory(staging);
  for (int i = 0; i < message.Attachments().Count(); ++i) {
    const std::string saved = message.SaveAttachmentTo(i, staging);
    const std::string name = UniqueAttachmentName(std::filesystem::path(saved).filename().string());
    std::filesystem::rename(saved, tempFolder_ + name);
    attachments_.push_back(name);
  }
  std::error_code ec;
  std::filesystem::remove_all(staging, ec);
}

std::string TTesserControl::UniqueAttachmentName(const std::string& name) const {
  std::error_code ec;
  if (!std::filesystem::exists(tempFolder_ + name, ec)) return name;
  const std::filesystem::path path(name);
  const std::string stem = path.stem().string();
  const std::string extension = path.extension().string();
  for (int n = 1;; ++n) {
    const std::string candidate = stem + "-" + std::to_string(n) + extension;
    if (!std::filesystem::exists(tempFolder_ + candidate, ec)) return candidate;
  }
}

}  // namespace tesser
