// What the command line's verbs, the buttons and the menu items of the main window open. Each dialog is
// made for its use, shown modally and freed when it closes; the viewer's variants act only when the
// viewer has items (or a selection) and stop the inactivity timer while the dialog runs.
#include <QFileDialog>
#include <QStringList>
#include <QTimer>
#include <filesystem>

#include "desktop/ui/AboutForm.h"
#include "desktop/ui/EncryptForm.h"
#include "desktop/ui/ExtractForm.h"
#include "desktop/ui/MSTreeView.h"
#include "desktop/ui/PassForm.h"
#include "desktop/ui/ShredForm.h"
#include "desktop/ui/TesserForm.h"
#include "platform/CommandRunner.h"

namespace tesser {
namespace {

TSelectionSource CommandLineSource(const std::vector<std::string>& paths) {
  TSelectionSource source;
  source.CommandLine = true;
  source.Paths = paths;
  return source;
}

TSelectionSource ViewerSource(TViewerSession& viewer) {
  TSelectionSource source;
  source.CollectEncryptJobs = [&viewer](bool all_files, bool extract_first) {
    std::vector<TEncryptJob> jobs;
    std::vector<std::string> folders;
    viewer.CollectEncryptJobs(jobs, folders, all_files, extract_first);
    return jobs;
  };
  source.CollectExtractJobs = [&viewer](bool all_files) {
    std::vector<TExtractJob> jobs;
    viewer.CollectExtractJobs(jobs, all_files);
    return jobs;
  };
  source.CollectSelectedPaths = [&viewer](bool all_files) {
    TFileList list;
    viewer.CollectSelectedPaths(list.Files, all_files, list.Folders);
    return list;
  };
  source.RemoveFromViewer = [&viewer](bool all_files) { viewer.RemoveFromViewer(all_files); };
  return source;
}

}  // namespace

TDialogContext TTesserForm::DialogContext() {
  TDialogContext context;
  context.FileSet = file_set_.get();
  context.Messages = messages_;
  context.AskPassword = services_.AskPassword;
  if (!context.AskPassword)
    context.AskPassword = [this](const std::string& caption, const std::string& prompt) {
      return AskPassword(this, caption, prompt);
    };
  context.Dirs = dirs_;
  context.Forms = forms_;
  context.Texts = texts_;
  context.Settings = &settings_;
  context.Written = [this](const std::string& line) { SetStatusPanel1(line); };
  return context;
}

// The dialog runs with the inactivity timer stopped, which starts again when it closes.
template <typename Form, typename... Args>
void TTesserForm::RunDialog(Args&&... args) {
  TWTimer->stop();
  {
    Form form(DialogContext(), std::forward<Args>(args)..., this);
    form.exec();
  }
  RestartInactivityTimer();
}

// "ENC"; "Store as encrypted TesserMail archive" and "TesserMail archive" from the viewer.
void TTesserForm::EncryptDialog(const std::vector<std::string>& paths, bool from_command_line) {
  if (!from_command_line && !viewer_->HasItems()) return;
  RunDialog<TEncryptForm>(TEncryptMode::Encrypt,
                          from_command_line ? CommandLineSource(paths) : ViewerSource(*viewer_),
                          DefaultArchiveName(dirs_.DesktopDir, app_.EncryptedStem, TExtStrings{}.Encrypted));
}

// "Store as standard Zip archive" and "WinZip archive".
void TTesserForm::ZipDialog() {
  if (!viewer_->HasItems()) return;
  RunDialog<TEncryptForm>(TEncryptMode::Zip, ViewerSource(*viewer_),
                          DefaultArchiveName(dirs_.DesktopDir, app_.ArchiveStem, TExtStrings{}.Zip));
}

// "RET"; "&Extract" and "Extract".
void TTesserForm::ExtractDialog(const std::vector<std::string>& paths, bool from_command_line) {
  if (!from_command_line && FileView->Tree().SelectionCount() == 0) return;
  RunDialog<TExtractForm>(from_command_line ? CommandLineSource(paths) : ViewerSource(*viewer_));
}

// "SHD"; "&Shred" and "Shred".
void TTesserForm::ShredDialog(const std::vector<std::string>& paths, bool from_command_line) {
  if (!from_command_line && !viewer_->HasItems()) return;
  RunDialog<TShredForm>(from_command_line ? CommandLineSource(paths) : ViewerSource(*viewer_));
}

void TTesserForm::ShowAbout() {
  TAboutForm about(forms_.About, forms_.Main, dirs_.Version, this);
  about.exec();
}

// No help file is shipped: a missing one is named rather than handed to an opener that fails unseen.
void TTesserForm::ShowHelp() {
  if (std::filesystem::is_regular_file(dirs_.HelpFile))
    DefaultCommandRunner().Open(dirs_.HelpFile);
  else
    messages_->ShowError(kHelpMissing + dirs_.HelpFile);
}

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
