#include "engine/ui/QtEngineUi.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>

#include "engine/ui/NewPrivateKey.h"
#include "platform/MessagePump.h"

namespace tesser {

namespace {

void PumpQtEvents() { QCoreApplication::processEvents(); }

QMessageBox::StandardButtons ButtonsOf(TMsgButtons buttons) {
  switch (buttons) {
    case TMsgButtons::OK:
      return QMessageBox::Ok;
    case TMsgButtons::OKCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case TMsgButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case TMsgButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

TModalResult ResultOf(int button) {
  switch (button) {
    case QMessageBox::Ok:
      return TModalResult::OK;
    case QMessageBox::Yes:
      return TModalResult::Yes;
    case QMessageBox::No:
      return TModalResult::No;
    default:  // Cancel, or the box closed otherwise
      return TModalResult::Cancel;
  }
}

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TQtEngineUi::TQtEngineUi(TLogonVariant variant, std::chrono::milliseconds logon_timeout)
    : variant_(variant), logon_timeout_(logon_timeout) {
  InstallQtMessagePump();
}

TQtEngineUi::~TQtEngineUi() = default;

TLogonAnswer TQtEngineUi::PromptLogon(const TLogonPrompt& prompt) {
  if (!logon_) logon_ = std::make_unique<TLogonScreen>(nullptr, variant_, logon_timeout_);
  const std::string selected =
      prompt.Selected < prompt.Users.size() ? prompt.Users[prompt.Selected] : std::string();
  logon_->SetUsers(prompt.Users, selected);
  logon_->SetTexts(prompt.ValidUntil, prompt.Version, prompt.Product);
  TLogonAnswer answer;
  answer.Ok = logon_->exec() == QDialog::Accepted;
  if (answer.Ok) {
    answer.User = logon_->UserId();
    answer.Password = logon_->Password();
  }
  return answer;
}

TModalResult TQtEngineUi::MessageBox(std::string_view text, std::string_view title, TMsgButtons buttons) {
  QMessageBox box(QMessageBox::NoIcon, FromUtf8(title), FromUtf8(text), ButtonsOf(buttons));
  if (buttons == TMsgButtons::YesNo || buttons == TMsgButtons::YesNoCancel)
    box.setIcon(QMessageBox::Question);
  return ResultOf(box.exec());
}

void TQtEngineUi::HideApplicationWindow() {
  if (logon_) logon_->ClearPassword();
}

std::optional<TNewKeyAnswers> TQtEngineUi::PromptNewKey(const std::vector<std::string>& owners,
                                                        const std::vector<std::string>& addresses,
                                                        const std::vector<std::string>& policies) {
  TNewPrivateKey dialog;
  dialog.SetChoices(owners, addresses, policies);
  return dialog.Ask();
}

std::unique_ptr<TWorkBox> TQtEngineUi::ShowWorkBox(const std::string& caption, const std::string& text) {
  std::unique_ptr<TWorkBox> box;
  tesser::ShowWorkBox(box, caption, text);
  return box;
}

void InstallQtMessagePump() { SetMessagePump(&PumpQtEvents); }

}  // namespace tesser
