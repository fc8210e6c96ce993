#pragma once
// TExtractForm: the dialog that extracts archives (".twf", Zip, ARJ, ARC, CAB, uuencoded) into a target
// folder: the viewer's archives and entries, or a command line's archives whole. While it extracts, the
// engine asks it before a file is replaced; the question is the engine's previous one again afterwards.
// An archive that cannot be read is reported and the next one follows. A ".twf" of the command line is
// opened into the private working folder and its decrypted copy shredded when the dialog closes. Closing
// remembers the target folder in the [DECRYPT] list of "loc.ini". Made for each use and shown modally;
// nothing here raises.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "desktop/SelectionSource.h"
#include "desktop/ui/DialogContext.h"
#include "desktop/ui/DialogParts.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace tesser {

class TFolderTree;

// The line said after an extraction: the archive's name (or how many there were) and the folder.
std::string ExtractedText(const std::vector<std::string>& archives, const std::string& folder);

class TExtractForm final : public QDialog {
 public:
  static constexpr int kWidth = 365;
  static constexpr int kHeight = 392;

  TExtractForm(const TDialogContext& context, TSelectionSource source, QWidget* parent = nullptr);

  // The step behind "&Extract": True when every archive was extracted. The dialog closes either way.
  bool Extract();

  // What it acts on: the command line's paths, or the viewer.
  const TSelectionSource& Source() const { return source_; }
  const std::vector<std::string>& RecentFolders() const { return target_->Recent(); }
  QComboBox& TargetFolderBox() const { return target_->Box(); }
  TFolderTree& FolderTree() const { return target_->Tree(); }
  QCheckBox& RestoreFoldersBox() const { return *restore_; }
  QRadioButton& AllFilesRadio() const { return *all_files_; }
  QRadioButton& SelectedFilesRadio() const { return *selected_files_; }
  QPushButton& ExtractButton() const { return *extract_; }
  QPushButton& CancelButton() const { return *cancel_; }

  void done(int result) override;

 private:
  void ReportReadError(const std::string& archive);
  // One archive into the folder; False after its error was shown.
  bool ExtractJob(const TExtractJob& job, bool all_entries, bool restore, const std::string& folder);
  void FileExists(const std::string& file_name, bool& accept);

  TDialogContext context_;
  TSelectionSource source_;
  std::vector<std::string> decrypted_;  // copies of the command line's ".twf" archives

  std::unique_ptr<TTargetFolder> target_;
  QCheckBox* restore_;
  QRadioButton* all_files_;
  QRadioButton* selected_files_;
  QPushButton* extract_;
  QPushButton* cancel_;
};

}  // namespace tesser
