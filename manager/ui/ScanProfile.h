#pragma once
// TScanProfile: the editor of content-scanner profiles, a window of its own (shown non-modally) with the
// weighted words and phrases, the banned and filtered names, the virus options and the logging switches,
// opened from and saved to ".csp" profiles and ".cst" templates. It owns the scanner that reads profiles.
// Errors of reading or writing a profile are shown in a message box; nothing is written then. Main thread
// only.
#include <QMainWindow>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QTableWidget;

namespace tesser {

class TContentScanner;

// The file dialogs of the editor.
class IScanProfileDialogs {
 public:
  virtual ~IScanProfileDialogs() = default;
  // The profile or template to open; nullopt when cancelled.
  virtual std::optional<std::string> OpenPath() = 0;
  // The name to save under (".csp" added when none is given); nullopt when cancelled.
  virtual std::optional<std::string> SavePath() = 0;
};

// The dialogs as a person sees them.
class TQtScanProfileDialogs : public IScanProfileDialogs {
 public:
  explicit TQtScanProfileDialogs(QWidget* parent) : parent_(parent) {}
  std::optional<std::string> OpenPath() override;
  std::optional<std::string> SavePath() override;

 private:
  QWidget* parent_;
};

class TScanProfile : public QMainWindow {
 public:
  static constexpr int kGridRows = 100;

  // dialogs: nullptr gives the Qt dialogs.
  explicit TScanProfile(IScanProfileDialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~TScanProfile() override;

  // The open profile's path; empty for a new profile or a template.
  const std::string& ProfilePath() const { return path_; }
  TContentScanner& Scanner() { return *scanner_; }

  void OpenClick();
  void Save2Click();
  void SaveAs1Click();
  void Exit1Click();

  QTableWidget* TextControl;
  QPlainTextEdit* BannedFiles;
  QPlainTextEdit* FilterFiles;
  QCheckBox* EVirus;
  QGroupBox* VDetect;
  QButtonGroup* VDetectButtons;
  QCheckBox* LSender;
  QCheckBox* LDest;
  QCheckBox* LSubject;
  QCheckBox* LDate;
  QCheckBox* LBody;
  QCheckBox* LAttach;
  QAction* Open1;
  QAction* Save2;
  QAction* SaveAs1;
  QAction* Exit1;

 private:
  void FormCreate();
  void ShowProfile();
  void Fail(const std::string& message);

  std::unique_ptr<IScanProfileDialogs> own_dialogs_;
  IScanProfileDialogs* dialogs_;
  std::unique_ptr<TContentScanner> scanner_;
  std::string path_;
};

}  // namespace tesser
