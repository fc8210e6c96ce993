/*
 * Runs the uninstall from a press of the button to the end of the program. UNIOKClick makes an
 * engine, takes the program folder from its settings path and passes Uninstall a set of hooks that
 * ask questions, show captions and keep the window alive. A cancelled run drops the engine and
 * leaves the page open; the other results lead to OnEnd, as the Cancel button does.
 */
#include "manager/ui/UninstallPage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>
#include <thread>

#include "manager/Uninstaller.h"
#include "platform/MessagePump.h"

namespace tesser {
namespace {

constexpr char kTitle[] = "TesserMail Manager";

}  // namespace

TUninstallPage::TUninstallPage(TEngineServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  auto* column = new QVBoxLayout(this);
  auto* frame = new QGroupBox("Uninstall TesserMail");
  auto* inside = new QVBoxLayout(frame);
  Choice = new QGroupBox("Uninstall Type");
  auto* choices = new QVBoxLayout(Choice);
  UninstallType = new QButtonGroup(Choice);
  auto* disable = new QRadioButton("Disable TesserMail but KEEP my Private and Public Keys");
  auto* remove = new QRadioButton("Remove TesserMail completely from my computer");
  UninstallType->addButton(disable, 0);
  UninstallType->addButton(remove, 1);
  // The choice that keeps the keys is set at the start, so removal needs a deliberate click.
  disable->setChecked(true);
  choices->addWidget(disable);
  choices->addWidget(remove);
  inside->addWidget(Choice);
  Progress = new QGroupBox("Progress");
  auto* progress = new QVBoxLayout(Progress);
  ProgressCap = new QLabel;
  progress->addWidget(ProgressCap);
  Progress->hide();
  inside->addWidget(Progress);
  auto* buttons = new QHBoxLayout;
  UNIOK = new QPushButton("&Uninstall");
  UNIHALT = new QPushButton("&Cancel");
  buttons->addStretch();
  buttons->addWidget(UNIOK);
  buttons->addWidget(UNIHALT);
  inside->addLayout(buttons);
  column->addWidget(frame);
  column->addStretch();
  connect(UNIOK, &QPushButton::clicked, this, [this] { UNIOKClick(); });
  connect(UNIHALT, &QPushButton::clicked, this, [this] { UNIHALTClick(); });
}

TUninstallPage::~TUninstallPage() = default;

void TUninstallPage::UNIOKClick() {
  // The engine is a member, and the hooks hold a reference to its Ui, so it must stay in place
  // until Uninstall has returned.
  engine_ = std::make_unique<TQtTesserMGR>(TMgrFlavour::Manager, services_);
  IEngineUi& ui = engine_->Ui();
  std::string folder = std::filesystem::path(engine_->SettingsFile).parent_path().string();
  // parent_path leaves no slash at the end: /opt/mail/WS.INI gives /opt/mail, which becomes
  // /opt/mail/.
  if (!folder.ends_with('/')) folder += '/';

  TUninstallHooks hooks;
  hooks.ConfirmFullRemoval = [&] { return ui.AskYesNo(kFullRemovalQuestion, kTitle); };
  hooks.AskToCloseMailPrograms = [&] { ui.MessageBox(kCloseMailProgramsText, kTitle, TMsgButtons::OK); };
  hooks.ShowProgress = [this] {
    // The run handles window events while it works, so both buttons are disabled: a second press
    // would replace engine_ under the running hooks, and Cancel would end the program midway.
    UNIOK->setEnabled(false);
    UNIHALT->setEnabled(false);
    Choice->hide();
    Progress->show();
  };
  hooks.Progress = [this](const std::string& caption) {
    ProgressCap->setText(QString::fromStdString(caption));
    ProcessMessages();
  };
  // The 20 ms sleep keeps a waiting loop that calls this hook from using a whole processor.
  hooks.ProcessEvents = [] {
    ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  hooks.Now = Now;

  const auto choice = UninstallType->checkedId() == 1 ? TUninstallChoice::Remove : TUninstallChoice::Disable;
  const TUninstallResult result = Uninstall(folder, choice, hooks);
  if (result == TUninstallResult::Cancelled) {
    engine_.reset();
    return;
  }
  if (result == TUninstallResult::Disabled) {
    // The window goes before the closing message, so only the message is left on screen.
    window()->hide();
    ui.MessageBox(kDisabledText, kTitle, TMsgButtons::OK);
  }
  // OnEnd is tested because calling an empty std::function throws.
  if (OnEnd) OnEnd();
}

void TUninstallPage::UNIHALTClick() {
  if (OnEnd) OnEnd();
}

}  // namespace tesser
