// The "DIST" start of the window: the logon its parameters name, the message text from beside the
// program, then either the send through the mail client's dialog (Simple MAPI) or the compose window with
// the choice of people; the text goes back to its file when the window closes.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <exception>
#include <iostream>

#include "mail/SMTPFile.h"
#include "platform/ProgramFolder.h"
#include "viewer/Distribution.h"
#include "viewer/KeyFileAttachment.h"
#include "viewer/MessageTexts.h"
#include "viewer/ui/ViewerEngine.h"
#include "viewer/ui/SendField.h"
#include "viewer/ui/ViewerForm.h"

namespace tesser {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string DistribPath() { return ProgramFolder() + kDistribFileName; }

}  // namespace

TFormStart TForm1::LoadDistrib() {
  session_ = DistribSession(command_.Words, services_.Input ? *services_.Input : std::cin);
  TTesserCrypto& engine = engine_->Engine();
  if (!engine.OpenSession(session_)) return TFormStart::Ended;
  ShowSessionPanels();
  distributing_ = true;
  std::optional<TDistribText> text;
  try {
    text = ReadDistribText(DistribPath());
  } catch (const std::exception& e) {
    Messages().ShowError(e.what());
  }
  ClearComposeFields();
  // Without the file the window composes all the same, so that the chosen people can be sent the key.
  SetComposeMode(false);
  if (text) {
    BodyText->setPlainText(Q(BodyTextOf(text->Body)));
    SendSubject->setText(Q(text->Subject));
    setWindowTitle(Q(text->Subject));
  }
  if (!settings_.UseMAPI) return TFormStart::ShowWindow;

  // Through the mail client: its dialog shows the message and the user picks the people there.
  try {
    UseMapi();
    TSMTPFile smtp;
    smtp.SetHdrSubject(SendSubject->text().toStdString());
    for (const QString& line : BodyText->toPlainText().split(QLatin1Char('\n'))) smtp.BodyLines.push_back(line.toStdString());
    smtp.SetFromEmail(engine.DefaultEmail);
    engine_->Envelopes().AppendSenderKeyHeaders(smtp.TesserHeaders(), engine.DefaultEmail);
    if (!folder_) folder_ = std::make_unique<TAttachmentFolder>();
    AttachKeyFile(smtp, folder_->Path());
    if (!smtp.SendByMapi({}, {}, {}, smtp.EmailFiles(), true) && !smtp.LastError().empty())
      Messages().ShowError(smtp.LastError());
  } catch (const std::exception& e) {
    Messages().ShowError(e.what());
  }
  CleanUp();
  return TFormStart::Ended;
}

void TForm1::FormShow() {
  if (!distributing_ || !compose_mode_) return;
  Messages().ShowMessage(kSelectPeopleText);
  SpeedToClick();
}

void TForm1::SaveDistribText() {
  // Once per process: the text as the window holds it replaces the file whole.
  if (!distributing_ || distrib_saved_) return;
  distrib_saved_ = true;
  TDistribText text;
  text.Subject = SendSubject->text().toStdString();
  for (const QString& line : BodyText->toPlainText().split(QLatin1Char('\n'))) text.Body.push_back(line.toStdString());
  try {
    tesser::SaveDistribText(DistribPath(), text);
  } catch (const std::exception& e) {
    Messages().ShowError(e.what());
  }
}

}  // namespace tesser
