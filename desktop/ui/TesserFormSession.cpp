// The main window's session: logon and logoff, expand and collapse, the two timers, the engine's
// progress and password events, the command line, and the close.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <exception>
#include <filesystem>

#include "desktop/ui/MSTreeView.h"
#include "desktop/ui/ProgressForm.h"
#include "desktop/ui/TesserForm.h"
#include "engine/ui/QtTesserMGR.h"
#include "platform/IniFile.h"
#include "platform/MessagePump.h"

namespace tesser {

bool TTesserForm::Logon() {
  bool logged_on = false;
  try {
    logged_on = engine_->OpenSession(session_);
  } catch (const std::exception& e) {
    engine_->LastError = e.what();
  }
  if (logged_on) StatusPanels[0]->setText(QString::fromStdString(app_.CurrentUser + engine_->User));
  return logged_on;
}

// The engine's session stays open: only another program's log-off ends it, so the next expand needs no
// password.
void TTesserForm::Logoff() {
  StatusPanels[0]->setText(QString::fromStdString(app_.NoCurrentUser));
  TWTimer->stop();
}

bool TTesserForm::Expand() {
  if (isMinimized()) showNormal();
  if (!Logon()) return false;
  FileView->setEnabled(true);
  if (!expanded_) {
    FileView->Tree().ClearSelection();
    // The collapse took every action away; what the viewer holds can be opened and removed again.
    if (viewer_->HasItems()) viewer_->UpdateActions(kActionOpen);
    Item(*DropPopUp, "Expand Viewer")->setEnabled(false);
    Item(*DropPopUp, "Collapse Viewer")->setEnabled(true);
    expanded_ = true;
    ExpandPanel->show();
    StatusBar->show();
    SetHeight(settings_.ExpandHeight);
  }
  RebuildFtpMenus();
  RestartInactivityTimer();
  return true;
}

void TTesserForm::Collapse() {
  if (settings_.LogOffOnCollapse)
    Logoff();
  else
    RestartInactivityTimer();
  Item(*DropPopUp, "Collapse Viewer")->setEnabled(false);
  Item(*DropPopUp, "Expand Viewer")->setEnabled(true);
  viewer_->UpdateActions(0);
  // Off before the resize: the collapsed height is no expanded height to remember.
  expanded_ = false;
  ExpandPanel->hide();
  StatusBar->hide();
  SetHeight(kCollapsedHeight);
}

void TTesserForm::RestartInactivityTimer() {
  TWTimer->stop();
  if (inactivity_ms_ <= 0) return;  // "Timeout" 0: never
  TWTimer->setInterval(inactivity_ms_);
  TWTimer->start();
}

void TTesserForm::ShredTick() {
  // Files that an operation, a dialog or a drag is still working on stay.
  if (progress_ || drag_running_ || engine_->Progress.State == 1 ||
      QApplication::activeModalWidget() != nullptr)
    return;
  holds_.Expire();
  ShredWorkFolder(dirs_.WorkDir, false, settings_.ShredTimes, holds_);
}

void TTesserForm::ProgressChanged() {
  const TProgressUpdate& progress = engine_->Progress;
  if (!progress_) progress_ = std::make_unique<TProgressForm>();
  progress_->setWindowTitle(QString::fromStdString(progress.Title));
  if (progress.CloseRequest != 0) {
    progress_.reset();
    setEnabled(true);
    return;
  }
  if (progress.State == 1) {
    progress_->show();
    setEnabled(false);
  }
  if (progress.Compressing != 0) {
    progress_->DialogLabel().setText(QString::fromStdString(progress.CompressionText));
    progress_->EncryptProgress().setValue(progress.CompressionPercent);
  } else if (progress.Encrypting != 0) {
    progress_->DialogLabel().setText(QString::fromStdString(progress.EncryptionText));
    progress_->EncryptProgress().setValue(progress.EncryptionPercent);
  }
  ProcessMessages();
}

void TTesserForm::PasswordWanted(const std::string& file_name, std::string& password, bool& try_again) {
  const std::string name = std::filesystem::path(file_name).filename().string();
  const auto typed = services_.AskPassword(forms_.Password, texts_.EnterPassword + name);
  try_again = typed.has_value();
  if (typed) password = *typed;
}

TCommandOutcome TTesserForm::ProcessCommandLine(const std::vector<std::string>& items, bool at_start,
                                                const std::string& folder) {
  if (!Logon()) {
    messages_->ShowError(kOpenError);
    return TCommandOutcome::LogonFailed;
  }
  const TDesktopCommand command = ParseCommandLine(items, folder);
  if (command.Verb == TDesktopVerb::None || command.Verb == TDesktopVerb::FTP) {
    // Without paths the running instance only logs on; its window is not brought forward.
    if (!command.Paths.empty()) AddToViewer(command.Paths);
    return TCommandOutcome::ShowWindow;
  }
  if (!at_start) {
    show();
    raise();
    activateWindow();
  }
  switch (command.Verb) {
    case TDesktopVerb::Encrypt:
      EncryptDialog(command.Paths, true);
      break;
    case TDesktopVerb::Extract:
      ExtractDialog(command.Paths, true);
      break;
    case TDesktopVerb::Shred:
      ShredDialog(command.Paths, true);
      break;
    case TDesktopVerb::Sign:
      SignDialog(command.Paths, true);
      break;
    case TDesktopVerb::Verify:
      VerifyDialog(command.Paths);
      break;
    default:
      break;
  }
  return at_start ? TCommandOutcome::Ended : TCommandOutcome::ShowWindow;
}

void TTesserForm::CloseDown() {
  if (closed_) return;
  closed_ = true;
  Collapse();
  Logoff();
  try {
    IniFile ini(dirs_.IniFile);
    WriteDesktopSettings(ini, settings_);
  } catch (const std::exception& e) {
    // The window goes anyway; the settings file keeps its last values.
    engine_->LastError = e.what();
  }
  ClearViewer();
  ShredTimer->stop();
  TWTimer->stop();
  progress_.reset();
  ShredWorkFolder(dirs_.WorkDir, true, settings_.ShredTimes);
}

}  // namespace tesser
