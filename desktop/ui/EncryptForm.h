#pragma once
// TEncryptForm: the dialog that stores the viewer's items or a command line's paths in an encrypted
// ".twf" archive (for a key chosen in the key tree, or with a password typed twice) or, in its Zip mode,
// in a standard Zip archive. The sources are shredded on request, and only once the archive holding them
// is written. Closing it remembers the target folder in the [ENCRYPT] list of "loc.ini". Made for each
// use and shown modally; nothing here raises.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "desktop/KeyTree.h"
#include "desktop/SelectionSource.h"
#include "desktop/ui/DialogContext.h"
#include "desktop/ui/DialogParts.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace tesser {

class TFolderTree;
class TKeyTreeView;

enum class TEncryptMode { Encrypt, Zip };

// The line said after an archive was written, followed by its path.
inline constexpr char kEncryptedWritten[] = "Encrypted archive written: ";
inline constexpr char kZipWritten[] = "Zip archive written: ";

class TEncryptForm final : public QDialog {
 public:
  static constexpr int kEncryptWidth = 636;
  static constexpr int kZipWidth = 365;
  static constexpr int kHeight = 452;

  TEncryptForm(const TDialogContext& context, TEncryptMode mode, TSelectionSource source,
               std::string default_name, QWidget* parent = nullptr);
  ~TEncryptForm() override;

  // The steps behind "&Encrypt" and "&Zip": True when the archive was written (the dialog then closes).
  bool Encrypt();
  bool Zip();
  // The key-view button: own keys and recipient keys in turn.
  void SwitchKeyView();

  // What it acts on: the command line's paths, or the viewer.
  const TSelectionSource& Source() const { return source_; }
  bool OwnKeys() const { return own_keys_; }
  const std::string& ChosenKey() const { return chosen_key_; }
  const std::vector<std::string>& KeyLines() const { return key_lines_; }
  const std::vector<std::string>& RecentFolders() const { return target_->Recent(); }

  QComboBox& TargetFolderBox() const { return target_->Box(); }
  QLineEdit& FileNameEdit() const { return *name_edit_; }
  TFolderTree& FolderTree() const { return target_->Tree(); }
  QRadioButton& AllFilesRadio() const { return *all_files_; }
  QRadioButton& SelectedFilesRadio() const { return *selected_files_; }
  QCheckBox& ShredSourceBox() const { return *shred_source_; }
  QCheckBox& ExtractFirstBox() const { return *extract_first_; }
  QCheckBox& SignBox() const { return *sign_; }
  QPushButton& SignKeyButton() const { return *sign_key_; }
  // Signing while encrypting (hidden in the form): the signing key's display line, "" while none.
  const std::string& SigningKey() const { return signing_key_; }
  QWidget& KeyPanel() const { return *key_panel_; }
  QRadioButton& ByKeyRadio() const { return *by_key_; }
  QRadioButton& ByPasswordRadio() const { return *by_password_; }
  QLabel& KeyPanelCaption() const { return *key_caption_; }
  TKeyTreeView& KeyTreeView() const { return *key_view_; }
  QPushButton& KeyViewButton() const { return *switch_keys_; }
  QLabel& ChosenKeyLabel() const { return *chosen_label_; }
  QLineEdit& PasswordEdit() const { return *password_; }
  QPushButton& EncryptButton() const { return *encrypt_; }
  QPushButton& ZipButton() const { return *zip_; }
  QPushButton& CancelButton() const { return *cancel_; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildFiles();
  void BuildKeyPanel();
  void ChooseNode(const TKeyTreeNode* node);
  // "..." (and switching signing on without a key): the sign dialog in key-choice mode.
  void ChooseSigningKey();
  void ByKeyOrPassword();
  void PasswordTyped();
  QPushButton& ActionButton() const;
  // Folder (made, one level, when missing) + name with the extension; empty when the person declined
  // to overwrite what is there.
  std::string Target(const std::string& extension);
  std::vector<TEncryptJob> Jobs(bool extract_first) const;
  // After a written archive: the sources shredded when asked, the extracted copies swept.
  void AfterArchive(const std::vector<TEncryptJob>& jobs, bool written);
  void Report(const std::string& text);

  TDialogContext context_;
  TEncryptMode mode_;
  TSelectionSource source_;
  std::string default_name_;
  bool own_keys_ = false;
  bool shown_ = false;
  std::string chosen_key_;
  std::string signing_key_;
  std::vector<std::string> key_lines_;
  TKeyNodeTree key_tree_;
  std::unique_ptr<TTargetFolder> target_;

  QLineEdit* name_edit_;
  QRadioButton* all_files_;
  QRadioButton* selected_files_;
  QCheckBox* shred_source_;
  QCheckBox* extract_first_;
  QCheckBox* sign_;
  QPushButton* sign_key_;
  QWidget* key_panel_;
  QRadioButton* by_key_;
  QRadioButton* by_password_;
  QLabel* key_caption_;
  TKeyTreeView* key_view_;
  QPushButton* switch_keys_;
  QLabel* chosen_label_;
  QLineEdit* password_;
  QPushButton* encrypt_;
  QPushButton* zip_;
  QPushButton* cancel_;
};

}  // namespace tesser
