/*
 * Answers the engine's questions with modal Qt dialogs and turns the pressed button back into the
 * engine's own types. The logon dialog is made at the first prompt and kept for later ones, while
 * message boxes and the new-key dialog live for one call. The constructor installs the message
 * pump, so events can run while the engine is busy; the destructor leaves the pump in place.
 */
#include "engine/ui/QtEngineUi.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>

#include "engine/ui/NewPrivateKey.h"
#include "platform/MessagePump.h"

namespace tesser {

namespace {

// Event handlers run inside the caller here, so code that pumps can be re-entered by a click or a
// timer.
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
  // Reached only by a value outside the enumeration, which still gets a box that can be closed.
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
  // A string_view need not end in a zero byte, so its length is passed along.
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
  // An index past the end, which is any index when the list is empty, gives an empty name instead
  // of a read out of range.
  const std::string selected =
      prompt.Selected < prompt.Users.size() ? prompt.Users[prompt.Selected] : std::string();
  logon_->SetUsers(prompt.Users, selected);
  logon_->SetTexts(prompt.ValidUntil, prompt.Version, prompt.Product);
  TLogonAnswer answer;
  answer.Ok = logon_->exec() == QDialog::Accepted;
  // After a cancel the answer carries no user or password from the dialog.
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
  // Before the first prompt there is no dialog and so nothing to clear.
  if (logon_) logon_->ClearPassword();
}

bool TQtEngineUi::AskYesNo(std::string_view text, std::string_view title) {
  QMessageBox box(QMessageBox::Information, FromUtf8(title), FromUtf8(text),
                  QMessageBox::Yes | QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::optional<TNewKeyAnswer> TQtEngineUi::PromptNewKey(const TNewKeyPrompt& prompt) {
  // Made anew for each call, so no entries carry over from an earlier key.
  TNewPrivateKey dialog;
  dialog.SetChoices(prompt.Owners, prompt.Addresses, prompt.Policies);
  const std::optional<TNewKeyAnswers> answers = dialog.Ask();
  if (!answers) return std::nullopt;
  TNewKeyAnswer answer;
  answer.Owner = answers->owner;
  // key_class counts from 1 and EntityIndex from 0, so class 1 becomes index 0; kind below is
  // passed on unshifted.
  answer.EntityIndex = answers->key_class - 1;
  answer.Policy = answers->policy;
  answer.Expires = answers->expires;
  answer.KeyTypeIndex = answers->kind;
  answer.Aliases = answers->aliases;
  return answer;
}

namespace {

class TQtWorkBoxGuard final : public IWorkBox {
 public:
  std::unique_ptr<TWorkBox> form;
};

}  // namespace

TWorkBoxGuard TQtEngineUi::ShowWorkBox(std::string_view caption, std::string_view text) {
  auto guard = std::make_unique<TQtWorkBoxGuard>();
  // The qualified name picks the free function, which the member of the same name would otherwise
  // hide.
  tesser::ShowWorkBox(guard->form, std::string(caption), std::string(text));
  return guard;
}

void InstallQtMessagePump() { SetMessagePump(&PumpQtEvents); }

}  // namespace tesser
