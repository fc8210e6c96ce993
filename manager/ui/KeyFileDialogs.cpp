/*
 * Asks for file names through modal Qt dialogs. Each method only sets up a dialog and hands it to
 * one shared runner, which turns a cancel into an empty optional; the files chosen are not opened
 * here.
 */
#include "manager/ui/KeyFileDialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace tesser {
namespace {

// exec() blocks in its own event loop until the dialog ends. The path comes back as UTF-8.
std::optional<std::string> Run(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

}  // namespace

std::optional<std::string> TQtKeyFileDialogs::SaveKeyFile() {
  QFileDialog dialog(parent_, QString(), QString(), "TesserMail Keys (*.twk *.TWK)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Added when the name is typed without an extension: "alice" becomes "alice.twk".
  dialog.setDefaultSuffix("twk");
  return Run(dialog);
}

std::optional<std::string> TQtKeyFileDialogs::OpenKeyFile() {
  QFileDialog dialog(parent_, QString(), QString(), "TesserMail Key Files (*.twk *.TWK)");
  dialog.setFileMode(QFileDialog::ExistingFile);
  return Run(dialog);
}

std::optional<std::string> TQtKeyFileDialogs::OpenDSAKeyFile() {
  QFileDialog dialog(parent_, QString(), QString(), "DSA Keys (*.DS* *.ds*)");
  dialog.setFileMode(QFileDialog::ExistingFile);
  return Run(dialog);
}

std::optional<std::string> TQtKeyFileDialogs::OpenBulkFile() {
  QFileDialog dialog(parent_, QString(), QString(), "Tab Separated (*.tab *.txt);;Any File (*)");
  dialog.setFileMode(QFileDialog::ExistingFile);
  return Run(dialog);
}

std::optional<std::string> TQtKeyFileDialogs::ChooseRemoteFile(const std::string& start,
                                                               const std::string& name) {
  // Only the folder part of start is used: "/data/keys/A.DAT" opens the dialog in "/data/keys".
  const QFileInfo info(QString::fromStdString(start));
  QFileDialog dialog(parent_, "Select a TesserMail Data file.",
                     start.empty() ? QString() : info.absolutePath(),
                     "TesserMail Config Files (*.DAT *.dat)");
  // AnyFile accepts a name that does not exist yet, unlike the ExistingFile mode of the import
  // dialogs.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.selectFile(QString::fromStdString(name));
  return Run(dialog);
}

}  // namespace tesser
