#pragma once
// TSignForm: the dialog that signs files with one of the user's own DSA keys (" File Signing"), or, in
// key-choice mode (opened by the encryption dialog), only chooses that key. Its key tree holds the own
// DSA keys under owner under group, without images; a key (a leaf) must be chosen before "Sig&n" is
// offered. A signing that fails shows one error line with the engine's last error. Made for each use and
// shown modally; nothing here raises.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "desktop/DesktopMessages.h"
#include "desktop/KeyTree.h"

class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tesser {

class TDesktopFileSet;

inline constexpr char kSignError[] = "Error signing files";

enum class TSignMode { Sign, KeyChoice };

// Where the files to sign come from: a command line's paths (its collector expands them; "All files" is
// then offered no longer) or the viewer, whose collector gives all its files or its selection.
struct TSignFileSource {
  bool CommandLine = false;
  std::function<std::vector<std::string>(bool all_files)> Collect;
};

class TSignForm final : public QDialog {
 public:
  static constexpr int kWidth = 365;
  static constexpr int kHeight = 390;

  TSignForm(TDesktopFileSet& files, const std::string& caption, TSignMode mode, TSignFileSource source,
            QWidget* parent = nullptr);

  // The display line of the key chosen; "" while none is.
  const std::string& ChosenKey() const { return chosen_key_; }
  // The step behind "Sig&n": in sign mode signs the collected files with the chosen key; then closes.
  void Sign();

  // Runs when the dialog closes (the program restarts its inactivity timer).
  std::function<void()> OnClosed;
  // Where a failed signing is told; none: it is not.
  IDesktopMessages* Messages = nullptr;

  QTreeWidget& KeyTree() const { return *key_tree_; }
  QRadioButton& AllFilesRadio() const { return *all_files_; }
  QRadioButton& SelectedFilesRadio() const { return *selected_files_; }
  QPushButton& SignButton() const { return *sign_; }
  QPushButton& CancelButton() const { return *cancel_; }

  void done(int result) override;

 private:
  void LoadKeys();
  void KeyClicked(QTreeWidgetItem* item);

  TDesktopFileSet& files_;
  TSignMode mode_;
  TSignFileSource source_;
  TKeyNodeTree keys_;
  std::string chosen_key_;

  QTreeWidget* key_tree_;
  QRadioButton* all_files_;
  QRadioButton* selected_files_;
  QPushButton* sign_;
  QPushButton* cancel_;
};

}  // namespace tesser
