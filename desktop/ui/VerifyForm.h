#pragma once
// TVerifyForm: the dialog that shows the signatures of a ".twx" file (" File Signature Verification"):
// the signed file's name and icon, a grid of the signatures (signer, date, key reference, status) on the
// "Signatures" page, the same in words on the "History" page, and "&Properties" for one signature in
// detail (not offered on the "History" page). Made for each use and shown modally; nothing here raises.
#include <QDialog>
#include <string>
#include <vector>

#include "desktop/SignatureInfo.h"
#include "desktop/SignatureVerify.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace tesser {

class TDesktopFileSet;

class TVerifyForm final : public QDialog {
 public:
  static constexpr int kWidth = 560;
  static constexpr int kHeight = 400;
  enum Column { ColSigner = 0, ColDate = 1, ColReference = 2, ColStatus = 3 };

  TVerifyForm(TDesktopFileSet& files, const std::string& caption, QWidget* parent = nullptr);

  // Reads and judges the signature file and shows its signatures. False, showing nothing, when it is not
  // a readable signature file (the caller then says "The file is not a valid TesserMail signature.").
  bool LoadSignatureFile(const std::string& path);
  // "&Properties": the selected signature in its own window.
  void ShowProperties();

  // Asks for the signed file when it is not beside the ".twx"; an open dialog titled "Specify file"
  // unless replaced.
  TSignedFilePicker SpecifyFile;
  // Runs when the dialog closes (the program restarts its inactivity timer).
  std::function<void()> OnClosed;

  const std::string& FileLabel() const { return label_; }
  const std::vector<TSignatureInfo>& Signatures() const { return signatures_; }
  QLabel& FileLabelText() const { return *file_label_; }
  QLabel& FileIcon() const { return *file_icon_; }
  QTabWidget& Pages() const { return *pages_; }
  QTreeWidget& SignatureGrid() const { return *grid_; }
  QPlainTextEdit& History() const { return *history_; }
  QPushButton& PropertiesButton() const { return *properties_; }
  QPushButton& CloseButton() const { return *close_; }

  void done(int result) override;

 private:
  void Show(const std::string& signature_file);

  TDesktopFileSet& files_;
  std::string label_;
  std::vector<TSignatureInfo> signatures_;

  QLabel* file_icon_;
  QLabel* file_label_;
  QTabWidget* pages_;
  QTreeWidget* grid_;
  QPlainTextEdit* history_;
  QPushButton* properties_;
  QPushButton* close_;
};

}  // namespace tesser
