#include "desktop/ui/ExtractForm.h"

#include <sys/stat.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "desktop/FileExistsGuard.h"
#include "desktop/RecentFolders.h"
#include "desktop/Wiper.h"
#include "desktop/ui/DesktopBanner.h"
#include "desktop/ui/FolderTree.h"

namespace tesser {
namespace {

constexpr int kLeft = 8;
constexpr int kColumn = TExtractForm::kWidth - 2 * kLeft;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 26;

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string FolderText(const QComboBox& box) {
  std::string folder = box.currentText().trimmed().toStdString();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string NamePart(const std::string& path) {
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

  auto* folder_label = new QLabel(QStringLiteral("Extract to folder :"), this);
  folder_label->setGeometry(kLeft, y, kColumn, 18);
  target_box_ = new QComboBox(this);
  target_box_->setObjectName(QStringLiteral("TargetFolderBox"));
  target_box_->setEditable(true);
  target_box_->setInsertPolicy(QComboBox::NoInsert);
  target_box_->setGeometry(kLeft, y + 18, kColumn, 24);
  recent_ = ReadRecentFolders(context_.Dirs.LocalListsFile, kDecryptFoldersSection);
  for (const std::string& folder : recent_) target_box_->addItem(Q(folder));
  target_box_->setEditText(Q(context_.Dirs.DesktopDir));
  y += 48;

  folder_tree_ = new TFolderTree(this);
  folder_tree_->setGeometry(kLeft, y, kColumn, 180);
  folder_tree_->SelectFolder(context_.Dirs.DesktopDir);
  folder_tree_->OnFolderChanged = [this](const std::string& folder) { target_box_->setEditText(Q(folder)); };
  y += 188;

  restore_ = new QCheckBox(QStringLiteral("Restore directories"), this);
  restore_->setObjectName(QStringLiteral("RestoreFolders"));
  restore_->setGeometry(kLeft, y, 200, 22);
  restore_->setChecked(true);
  y += 26;

  auto* files = new QButtonGroup(this);
  all_files_ = new QRadioButton(Q(TAppStrings{}.AllFiles), this);
  all_files_->setObjectName(QStringLiteral("AllFiles"));
  all_files_->setGeometry(kLeft, y, 120, 22);
  selected_files_ = new QRadioButton(Q(TAppStrings{}.SelectedFiles), this);
  selected_files_->setObjectName(QStringLiteral("SelectedFiles"));
  selected_files_->setGeometry(kLeft + 130, y, 140, 22);
  files->addButton(all_files_);
  files->addButton(selected_files_);
  selected_files_->setChecked(true);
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

void TExtractForm::FileExists(const std::string& file_name, bool& accept) {
  accept = context_.Messages->AskConfirm(file_name + " " + context_.Texts.AlreadyExists) == kMessageOk;
}

bool TExtractForm::Extract() {
  const bool restore = restore_->isChecked();
  std::string folder = FolderText(*target_box_);
  if (folder.empty()) folder = context_.Dirs.DesktopDir;
  TDesktopFileSet& file_set = *context_.FileSet;
  const TFileExistsGuard question(
      file_set.Engine(), [this](TTesserCrypto&, const std::string& file_name, TDateTime, bool& accept) {
        FileExists(file_name, accept);
      });
  bool all_read = true;
  if (source_.CommandLine) {
    for (const std::string& path : source_.Paths) {
      TExtractJob job{ClassifyPath(path), path, path, {}, {}};
      if (job.Kind == vkEncryptedArchive) {
        // Opened into the private working folder, never a folder others can read.
        file_set.WorkFolder = context_.Dirs.WorkDir;
        std::string zip_path;
        if (!file_set.DecryptFile(path, job.Entries, zip_path)) {
          const std::string& reason = file_set.Engine().LastError;
          context_.Messages->ShowError(context_.Texts.ReadError + NamePart(path) +
                                       (reason.empty() ? "" : "\n" + reason));
          all_read = false;
          continue;
        }
        decrypted_.push_back(zip_path);
        job.SourcePath = zip_path;
      }
      all_read = ExtractJob(job, true, restore, folder) && all_read;
    }
  } else if (source_.CollectExtractJobs) {
    for (const TExtractJob& job : source_.CollectExtractJobs(all_files_->isChecked()))
      all_read = ExtractJob(job, false, restore, folder) && all_read;
  }
  done(Accepted);
  return all_read;
}

bool TExtractForm::ExtractJob(const TExtractJob& job, bool all_entries, bool restore,
                              const std::string& folder) {
  TDesktopFileSet& file_set = *context_.FileSet;
  // One level is made; the folders below it come from the entries, through the extraction's own checks.
  ::mkdir(folder.c_str(), 0777);
  bool ok = true;
  switch (job.Kind) {
    case vkEncryptedArchive:
      ok = file_set.ExtractEncryptedArchive(job.Entries, job.SourcePath, all_entries, restore, folder,
                                            job.ArchivePath);
      break;
    case vkZip:
      ok = file_set.ExtractZip(job.Entries, job.SourcePath, all_entries, restore, folder);
      break;
    case vkArj:
      ok = file_set.ExtractArj(job.Entries, job.SourcePath, all_entries, restore, folder);
      break;
    case vkArc:
      ok = file_set.ExtractArc(job.Entries, job.SourcePath, all_entries, restore, folder);
      break;
    case vkCab:
      ok = file_set.ExtractCab(job.Entries, job.SourcePath, all_entries, restore, folder);
      break;
    case vkUue:
      ok = file_set.ExtractUue(job.Entries, job.SourcePath, all_entries, restore, folder);
      break;
    default:
      return true;
  }
  if (!ok) {
    const std::string& reason = file_set.Engine().LastError;
    context_.Messages->ShowError(context_.Texts.ReadError + NamePart(job.ArchivePath) +
                                 (reason.empty() ? "" : "\n" + reason));
  }
  return ok;
}

void TExtractForm::done(int result) {
  const std::string folder = FolderText(*target_box_);
  if (!folder.empty() && RememberableFolder(folder)) {
    PushRecentFolder(recent_, folder);
    WriteRecentFolders(context_.Dirs.LocalListsFile, kDecryptFoldersSection, recent_);
  }
  // The plaintext of the command line's encrypted archives stays no longer than the dialog.
  if (!decrypted_.empty()) {
    ShredFiles(decrypted_, context_.Settings ? context_.Settings->ShredTimes : 1);
    decrypted_.clear();
  }
  QDialog::done(result);
}

}  // namespace tesser
