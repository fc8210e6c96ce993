/*
 * Extracts a command line's archives or the viewer's picks into one target folder and closes
 * whatever the outcome. Extract() installs the overwrite question for the length of the run, then
 * sends job after job through ExtractJob(), which reports a failure and lets the next one follow.
 * Encrypted archives from the command line are decrypted first; the copies are noted in decrypted_
 * and shredded by done(), through which Cancel closes the dialog too.
 */
#include "desktop/ui/ExtractForm.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "desktop/ExtractJob.h"
#include "desktop/FileExistsGuard.h"
#include "desktop/RecentFolders.h"
#include "desktop/Wiper.h"
#include "desktop/ui/DesktopBanner.h"

namespace tesser {
namespace {

constexpr int kLeft = 8;
constexpr int kColumn = TExtractForm::kWidth - 2 * kLeft;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 26;

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string NamePart(const std::string& path) {
  // "/data/a.zip" gives "a.zip"; a path without a slash comes back whole.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TExtractForm::TExtractForm(const TDialogContext& context, TSelectionSource source, QWidget* parent)
    : QDialog(parent), context_(context), source_(std::move(source)) {
  setObjectName(QStringLiteral("ExtractForm"));
  setWindowTitle(Q(context_.Forms.Extract));
  setFixedSize(kWidth, kHeight);
  MakeDesktopBanner(this, kWidth)->move(0, 0);
  int y = kBannerHeight + 8;

  target_ = std::make_unique<TTargetFolder>(this, kLeft, y, kColumn, 180, context_.Dirs.LocalListsFile,
                                            kDecryptFoldersSection, context_.Dirs.DesktopDir,
                                            "Extract to folder :");
  y += target_->Height() + 8;

  restore_ = new QCheckBox(QStringLiteral("Restore directories"), this);
  restore_->setObjectName(QStringLiteral("RestoreFolders"));
  restore_->setGeometry(kLeft, y, 200, 22);
  restore_->setChecked(true);
  y += 26;

  MakeFilesChoice(this, kLeft, y, all_files_, selected_files_);
  // A command line's archives are extracted whole, and Extract() does not read the choice then.
  all_files_->setEnabled(!source_.CommandLine);

  const int top = kHeight - kButtonHeight - 10;
  extract_ = new QPushButton(QStringLiteral("&Extract"), this);
  extract_->setObjectName(QStringLiteral("ExtractButton"));
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  cancel_->setGeometry(kWidth - kLeft - kButtonWidth, top, kButtonWidth, kButtonHeight);
  extract_->setGeometry(kWidth - kLeft - 2 * kButtonWidth - 6, top, kButtonWidth, kButtonHeight);
  extract_->setAutoDefault(false);
  cancel_->setAutoDefault(false);
  extract_->setDefault(true);
  connect(extract_, &QPushButton::clicked, this, [this] { Extract(); });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

std::string ExtractedText(const std::vector<std::string>& archives, const std::string& folder) {
  // One archive "/data/a.zip" reads "Extracted a.zip into ...", three read "Extracted 3 archives
  // into ...".
  const std::string what =
      archives.size() == 1 ? NamePart(archives.front()) : std::to_string(archives.size()) + " archives";
  return "Extracted " + what + " into " + folder;
}

void TExtractForm::FileExists(const std::string& file_name, bool& accept) {
  // Anything but OK refuses the replacement.
  accept = context_.Messages->AskConfirm(file_name + " " + context_.Texts.AlreadyExists) == kMessageOk;
}

bool TExtractForm::Extract() {
  const bool restore = restore_->isChecked();
  std::string folder = target_->Folder();
  // An emptied box falls back to the desktop folder, and the same folder appears in the closing
  // line.
  if (folder.empty()) folder = context_.Dirs.DesktopDir;
  TDesktopFileSet& file_set = *context_.FileSet;
  // The guard needs a name: it holds the question in the engine until Extract() returns, and an
  // unnamed temporary would end at once.
  const TFileExistsGuard question(
      file_set.Engine(), [this](TTesserCrypto&, const std::string& file_name, TDateTime, bool& accept) {
        FileExists(file_name, accept);
      });
  bool all_read = true;
  std::vector<std::string> extracted;  // the archives written out
  if (source_.CommandLine) {
    for (const std::string& path : source_.Paths) {
      // Both paths start out equal. For an encrypted archive SourcePath later moves to the
      // decrypted copy, while ArchivePath keeps the name shown to the person.
      TExtractJob job{ClassifyPath(path), path, path, {}, {}};
      if (job.Kind == vkEncryptedArchive) {
        // Opened into the private working folder, never a folder others can read.
        file_set.WorkFolder = context_.Dirs.WorkDir;
        std::string zip_path;
        if (!file_set.DecryptFile(path, job.Entries, zip_path)) {
          ReportReadError(path);
          all_read = false;
          continue;
        }
        // Noted before the extraction, so the copy is shredded even when ExtractJob() fails.
        decrypted_.push_back(zip_path);
        job.SourcePath = zip_path;
      }
      // Here true takes every entry, since a command line has no selection.
      if (ExtractJob(job, true, restore, folder))
        extracted.push_back(path);
      else
        all_read = false;
    }
  } else if (source_.CollectExtractJobs) {
    for (const TExtractJob& job : source_.CollectExtractJobs(all_files_->isChecked())) {
      if (ExtractJob(job, false, restore, folder))
        extracted.push_back(job.ArchivePath);
      else
        all_read = false;
    }
  }
  if (!extracted.empty() && context_.Written) context_.Written(ExtractedText(extracted, folder));
  // Accepted even after failures, which were already shown one by one; the return value tells the
  // caller. With no jobs at all it is true.
  done(Accepted);
  return all_read;
}

bool TExtractForm::ExtractJob(const TExtractJob& job, bool all_entries, bool restore,
                              const std::string& folder) {
  // One level is made; the folders below it come from the entries, through the extraction's own checks.
  ::mkdir(folder.c_str(), 0777);
  const bool ok = ExtractArchiveJob(*context_.FileSet, job, all_entries, restore, folder);
  if (!ok) ReportReadError(job.ArchivePath);
  return ok;
}

void TExtractForm::ReportReadError(const std::string& archive) {
  context_.Messages->ShowError(
      WithReason(context_.Texts.ReadError + NamePart(archive), context_.FileSet->Engine()));
}

void TExtractForm::done(int result) {
  target_->Remember();
  // The plaintext of the command line's encrypted archives stays no longer than the dialog.
  if (!decrypted_.empty()) {
    ShredFiles(decrypted_, context_.Settings ? context_.Settings->ShredTimes : 1);
    // Emptied so that a second done() does not shred the same paths again.
    decrypted_.clear();
  }
  QDialog::done(result);
}

}  // namespace tesser
