#pragma once
// TShredForm: the dialog that overwrites and deletes the viewer's items or a command line's paths, after
// a warning in large red. Its times control (1 to 30 passes) starts at "ShredTimes"; a shred keeps the
// value in the program's settings, and closing the dialog then writes it to the settings file. Made for
// each use and shown modally; nothing here raises.
#include <QDialog>

#include "desktop/SelectionSource.h"
#include "desktop/ui/DialogContext.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tesser {

class TShredForm final : public QDialog {
 public:
  static constexpr int kWidth = 365;
  static constexpr int kHeight = 262;

  TShredForm(const TDialogContext& context, TSelectionSource source, QWidget* parent = nullptr);

  // The step behind "&Shred": True when every file was shredded. The dialog closes either way.
  bool Shred();

  // What it acts on: the command line's paths, or the viewer.
  const TSelectionSource& Source() const { return source_; }
  QLabel& WarningLabel() const { return *warning_; }
  QLabel& WarningText() const { return *warning_text_; }
  QRadioButton& AllFilesRadio() const { return *all_files_; }
  QRadioButton& SelectedFilesRadio() const { return *selected_files_; }
  QSpinBox& TimesBox() const { return *times_; }
  QProgressBar& BusyAnimation() const { return *busy_; }
  QPushButton& ShredButton() const { return *shred_; }
  QPushButton& CancelButton() const { return *cancel_; }

  void done(int result) override;

 private:
  TDialogContext context_;
  TSelectionSource source_;
  bool times_changed_ = false;

  QLabel* warning_;
  QLabel* warning_text_;
  QRadioButton* all_files_;
  QRadioButton* selected_files_;
  QSpinBox* times_;
  QProgressBar* busy_;
  QPushButton* shred_;
  QPushButton* cancel_;
};

}  // namespace tesser
