/*
 * Shows a group of key maintenance buttons and runs the job behind each. The imports and the
 * optimisation follow one pattern: ask the user first where input is needed, open the session,
 * then call the engine and show a failure in a message box. When the user cancels or the session
 * does not open, the job ends there without a message from this code. Key distribution is handed
 * to a separate program instead.
 */
#include "manager/ui/KeyTools.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>
#include <filesystem>

#include "engine/ui/OldLogonScreen.h"
#include "manager/KeyFileImport.h"
#include "platform/CommandRunner.h"
#include "platform/WinPath.h"

namespace tesser {

// The program is looked for beside the settings file: /srv/WS.INI gives /srv/Postglass. A non-zero
// result is taken as an errno value and put into words by strerror; only a failure to start is
// reported, not how the program ends.
void StartKeyDistribution(TTesserMGR& engine) {
  const std::string program =
      (std::filesystem::path(engine.SettingsFile).parent_path() / "Postglass").string();
  const int error = DefaultCommandRunner().Start({program, "DIST"});
  if (error != 0)
    engine.Ui().MessageBox(program + " could not be started: " + std::strerror(error), "", TMsgButtons::OK);
}

bool OldInstallationMissing() {
  try {
    // A path that cannot be translated counts as missing too, so ImportOld has the dialog ask for
    // the folder instead of failing.
    return !std::filesystem::is_regular_file(WinPath().ToHost(kOldInstallationSettings));
  } catch (const std::exception&) {
    return true;
  }
}

TKeyTools::TKeyTools(TTesserMGR& engine, TSessionRecord& session, IKeyFileDialogs* dialogs, QWidget* parent)
    : QWidget(parent), engine_(engine), session_(session), dialogs_(dialogs, this) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* keys = new QGroupBox("Keys");
  auto* grid = new QGridLayout(keys);
  LoadDSAPub = new QPushButton("Load Key");
  ImportOldBook = new QPushButton("Import Recipients from 2.1x");
  ImportOldKeys = new QPushButton("Import Keys from 2.1x");
  Button2 = new QPushButton("Optimize");
  SendTF = new QPushButton("Send Public Keys");
  grid->addWidget(LoadDSAPub, 0, 0);
  grid->addWidget(Button2, 0, 1);
  grid->addWidget(ImportOldBook, 1, 0);
  grid->addWidget(ImportOldKeys, 1, 1);
  grid->addWidget(SendTF, 2, 0);
  column->addWidget(keys);
  connect(LoadDSAPub, &QPushButton::clicked, this, [this] { LoadDSAPubClick(); });
  connect(ImportOldBook, &QPushButton::clicked, this, [this] { ImportOldBookClick(); });
  connect(ImportOldKeys, &QPushButton::clicked, this, [this] { ImportOldKeysClick(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(SendTF, &QPushButton::clicked, this, [this] { SendTFClick(); });
}

TKeyTools::~TKeyTools() = default;

void TKeyTools::LoadDSAPubClick() {
  const std::optional<std::string> file = dialogs_->OpenDSAKeyFile();
  if (!file || !engine_.OpenSession(session_)) return;
  const TKeyFileImport result = ImportDSAKeyFile(engine_, *file);
  // The import's own message goes first. The engine's last error is shown only when nothing came
  // in: with two keys imported, no message and an error still set, no box appears.
  if (!result.Message.empty()) {
    engine_.Ui().MessageBox(result.Message, "", TMsgButtons::OK);
  } else if (result.Imported == 0 && !engine_.LastError.empty()) {
    engine_.Ui().MessageBox(engine_.LastError, "", TMsgButtons::OK);
  }
}

void TKeyTools::ImportOld(const char* file,
                          void (TTesserMGR::*import)(const std::string&, std::string_view)) {
  TOldLogonScreen dialog(this);
  // Has to be set before the dialog runs. Further down, folder and file name are joined as they
  // stand, so UserFolder() must end with a separator.
  dialog.Controller().AskForFolder = OldInstallationMissing();
  if (dialog.exec() != QDialog::Accepted || !engine_.OpenSession(session_)) return;
  try {
    (engine_.*import)(dialog.Controller().UserFolder() + file, dialog.Controller().Password());
  } catch (const std::exception& e) {
    engine_.Ui().MessageBox(e.what(), "", TMsgButtons::OK);
  }
}

void TKeyTools::ImportOldBookClick() { ImportOld("people.ini", &TTesserMGR::ImportOldPeople); }

void TKeyTools::ImportOldKeysClick() { ImportOld("mykeys.ini", &TTesserMGR::ImportOldKeys); }

void TKeyTools::Button2Click() {
  if (!engine_.OpenSession(session_)) return;
  const TWorkBoxGuard box = engine_.ShowWorkBox("Please Wait...", "Optimizing TesserMail Key Database");
  // Lets the work box paint before the optimisation occupies the main thread.
  QApplication::processEvents();
  try {
    engine_.OptimizeDatabases();
  } catch (const std::exception& e) {
    engine_.Ui().MessageBox(e.what(), "", TMsgButtons::OK);
  }
}

void TKeyTools::SendTFClick() { StartKeyDistribution(engine_); }

}  // namespace tesser
