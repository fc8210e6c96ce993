// The compose window's Send: the checks, then the message handed to the delivery rules; a send that
// fails says why and leaves the window composing, a good one ends the program.
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <filesystem>

#include "mail/MailText.h"
#include "viewer/ComposeSend.h"
#include "viewer/ui/ViewerEngine.h"
#include "viewer/ui/SendField.h"
#include "viewer/ui/ViewerForm.h"

namespace tesser {
namespace {

// Splits at each line feed and keeps empty parts, so "a\n\nb" gives "a", "", "b" and an empty text
// gives one empty line.
std::vector<std::string> TextLines(const QString& text) {
  std::vector<std::string> lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
  return lines;
}

}  // namespace

bool TForm1::SendMessage() {
  if (!compose_mode_ || !engine_) return false;
  TComposed message;
  message.To = SendTo->text().toStdString();
  message.CC = SendCC->text().toStdString();
  message.BCC = SendBCC->text().toStdString();
  message.Subject = SendSubject->text().toStdString();
  message.Body = TextLines(BodyText->toPlainText());
  message.Files = attachment_files_;
  if (NoRecipients(message)) {
    Messages().ShowMessage(kNoRecipientsText);
    return false;
  }
  // A subject of blanks alone counts as missing. Yes to the question takes the user back to the
  // subject field; any other answer sends the message as it is.
  if (TrimView(message.Subject).empty() && Messages().AskYesNo(kNoSubjectQuestion)) {
    SendSubject->setFocus();
    return false;
  }
  TTesserCrypto& engine = engine_->Engine();
  TSendPlace place;
  place.UseMAPI = settings_.UseMAPI;
  place.EncryptMAPI = settings_.EncryptMAPI;
  place.MessageFolder = AddTrailingBackslash(settings_.MessageFolder);
  place.Clock = services_.Clock;
  TSendResult result;
  // An exception from preparing the folders, from MAPI or from the sending leaves its text in
  // result.Error, so it is reported at the same place as a refusal by SendComposed.
  try {
    // Made at the first send and kept in the form, so a second try after a failure uses the same
    // folder.
    if (!folder_) folder_ = std::make_unique<TAttachmentFolder>();
    place.PrivateFolder = folder_->Path();
    std::filesystem::create_directories(place.MessageFolder);
    if (settings_.UseMAPI) UseMapi();
    // Mail answering a message goes out from the address it came to; new mail from the user's default.
    const std::string received_by = engine_->Envelopes().RecipientAddress;
    result = SendComposed(engine, engine_->Envelopes(), message, place, engine.User,
                          received_by.empty() ? engine.DefaultEmail : received_by);
  } catch (const std::exception& e) {
    result.Error = e.what();
  }
  if (!result.Sent) {
    Messages().ShowError(result.Error);
    return false;
  }
  EndProgram();
  return true;
}

void TForm1::AttachFileClick() {
  const QString chosen =
      QFileDialog::getOpenFileName(this, QStringLiteral("Select Attachment"), QString(), QStringLiteral("All Files (*)"));
  // An empty name means the file dialog was cancelled.
  if (chosen.isEmpty()) return;
  AddFileToListView(chosen.toStdString());
  attachments->show();
}

void TForm1::RemoveAttachmentClick() {
  const int row = attachments->currentRow();
  // currentRow() is -1 when no row is current. The row also indexes attachment_files_, so the list
  // and the vector must keep the same order and lose their entries together.
  if (row < 0 || row >= static_cast<int>(attachment_files_.size())) return;
  attachment_files_.erase(attachment_files_.begin() + row);
  // takeItem() only detaches the item and leaves its ownership to the caller, hence the delete.
  delete attachments->takeItem(row);
  if (attachments->count() == 0) attachments->hide();
}

}  // namespace tesser
