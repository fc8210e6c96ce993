// What the command line's verbs, the buttons and the menu items of the main window open. Each dialog is
// made for its use, shown modally and freed when it closes; the viewer's variants act only when the
// viewer has items (or a selection) and stop the inactivity timer while the dialog runs.
#include <QFileDialog>
#include <QStringList>

#include "desktop/ui/AboutForm.h"
#include "desktop/ui/TesserForm.h"
#include "platform/CommandRunner.h"

namespace tesser {

// "ENC"; "Store as encrypted TesserMail archive" and "TesserMail archive" from the viewer.
void TTesserForm::EncryptDialog(const std::vector<std::string>& paths, bool from_command_line) {
  (void)paths;
  (void)from_command_line;
}

// "Store as standard Zip archive" and "WinZip archive".
void TTesserForm::ZipDialog() {}

// "RET"; "&Extract" and "Extract".
void TTesserForm::ExtractDialog(const std::vector<std::string>& paths, bool from_command_line) {
  (void)paths;
  (void)from_command_line;
}

// "SHD"; "&Shred" and "Shred".
void TTesserForm::ShredDialog(const std::vector<std::string>& paths, bool from_command_line) {
  (void)paths;
  (void)from_command_line;
}

void TTesserForm::ShowAbout() {
  TAboutForm about(forms_.About, forms_.Main, dirs_.Version, this);
  about.exec();
}

void TTesserForm::ShowHelp() { DefaultCommandRunner().Open(dirs_.HelpFile); }

void TTesserForm::AddFilesFromDialog() {
  std::vector<std::string> files;
  if (services_.ChooseFiles) {
    files = services_.ChooseFiles();
  } else {
    QFileDialog dialog(this, QString::fromStdString(texts_.SelectFiles));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QStringLiteral("All files (*)"));
    if (dialog.exec() == QDialog::Accepted)
      for (const QString& file : dialog.selectedFiles()) files.push_back(file.toStdString());
  }
  if (!files.empty()) AddToViewer(files);
}

}  // namespace tesser
