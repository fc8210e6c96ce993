#pragma once
// TTesserForm: the desktop program's main window. A drop zone that expands into the file viewer with its
// buttons and status bar; it owns the program's engine and file set, logs the user on when it expands,
// collapses and logs off after a time without use, sweeps its working folder, shows the engine's
// password box and progress window, and executes command lines given at start or handed over by a
// second instance.
//
// TesserForm.cpp builds the window and its menus, TesserFormSession.cpp holds logon, expand and collapse,
// the timers, progress, close and the command line, TesserFormViewer.cpp the viewer's side of the window,
// TesserFormDrag.cpp drag and drop,
// TesserFormVerbs.cpp what the verbs, buttons and menu items open, and TesserFormSign.cpp the sign and
// verify dialogs among them.
//
// Construction raises what LoadDirStrings and ReadDesktopSettings raise (EWorkFolderError,
// ESettingsFileError, EIniFileException); nothing else here raises.
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/CommandLine.h"
#include "desktop/DesktopFileSet.h"
#include "desktop/DesktopMessages.h"
#include "desktop/DesktopPaths.h"
#include "desktop/DesktopSettings.h"
#include "desktop/DesktopStrings.h"
#include "desktop/FtpAccounts.h"
#include "desktop/Shredding.h"
#include "desktop/ViewerHost.h"
#include "desktop/ViewerSession.h"
#include "desktop/ui/DialogContext.h"
#include "desktop/ui/DragDrop.h"
#include "engine/CryptoCom.h"
#include "engine/SessionRecord.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;

namespace tesser {

class TMSTreeView;
class TMsgFormMessages;
class TProgressForm;
class TQtTesserMGR;

// What the window is given from outside, so that tests can script it.
struct TTesserFormServices {
  IDesktopMessages* Messages = nullptr;  // none: the message box on this window
  // A password box with caption and prompt: the text typed, nullopt when cancelled; none: TPassForm.
  std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt)>
      AskPassword;
  TEngineServices Engine;         // the engine's person, randomness and waits
  IDragExecutor* Drag = nullptr;  // none: a QDrag
  // "Add Files to Viewer": the files chosen; none: the open dialog.
  std::function<std::vector<std::string>()> ChooseFiles;
  std::chrono::milliseconds Minute{60000};  // one minute of "Timeout"
  std::chrono::milliseconds Second{1000};   // one second of "ShredTimeout"
};

// What a command line leaves the program to do.
enum class TCommandOutcome {
  ShowWindow,   // show the main window (at start) or keep it as it is
  Ended,        // a verb's dialog ran at start and closed: the program ends
  LogonFailed,  // the error was shown; at start the program ends
};

class TTesserForm final : public QWidget, public IViewerHost {
 public:
  static constexpr int kWidth = 370;
  static constexpr int kCollapsedHeight = 80;
  static constexpr int kStatusPanel0Width = 170;
  static constexpr int kStatusPanel1Width = 500;
  static constexpr char kOpenError[] = "Error opening TesserMail desktop";
  static constexpr char kHelpMissing[] = "The help file is not installed: ";

  explicit TTesserForm(TTesserFormServices services = {});
  ~TTesserForm() override;
  TTesserForm(const TTesserForm&) = delete;
  TTesserForm& operator=(const TTesserForm&) = delete;

  // --- State ------------------------------------------------------------------------------------------
  bool Expanded() const { return expanded_; }
  TQtTesserMGR& Engine() const { return *engine_; }
  TDesktopFileSet& FileSet() const { return *file_set_; }
  IDesktopMessages& Messages() override { return *messages_; }
  TViewerSession& Viewer() const { return *viewer_; }
  const TDirStrings& Dirs() const { return dirs_; }
  const TFormStrings& Forms() const { return forms_; }
  const TDesktopSettings& Settings() const { return settings_; }
  TWorkFolderHolds& Holds() { return holds_; }

  // --- Session, size and timers (TesserFormSession.cpp) -----------------------------------------------
  bool Logon();
  void Logoff();
  // False when the logon failed: the window stays collapsed.
  bool Expand();
  void Collapse();
  void RestartInactivityTimer() override;
  // One sweep of the working folder, unless an operation, a modal dialog or a drag runs.
  void ShredTick();
  // Items of the command line as the program was given them (item 0 the program); folder: where relative
  // paths start.
  TCommandOutcome ProcessCommandLine(const std::vector<std::string>& items, bool at_start,
                                     const std::string& folder);
  // The engine's progress event.
  void ProgressChanged();
  // The engine's password event.
  void PasswordWanted(const std::string& file_name, std::string& password, bool& try_again);

  // --- The viewer (TesserFormViewer.cpp) -----------------------------------------------------------------
  void AddToViewer(const std::vector<std::string>& paths);
  // The full paths of the viewer's top-level items, in the viewer's order.
  std::vector<std::string> ViewerPaths() const;
  void ClearViewer();
  // What the viewer asks of its window.
  bool ExpandAndLogon() override;
  void ShowBusy(const std::string& text) override;
  void HideBusy() override;
  void SetStatusPanel1(const std::string& text) override;
  void ApplyActions(const TViewerActions& actions) override;

  // --- Drag and drop (TesserFormDrag.cpp) -------------------------------------------------------------
  // The files of the viewer's selection, archive entries extracted first; empty when nothing is selected.
  std::vector<std::string> CollectDragFiles();
  // A drag out of the viewer runs.
  bool Dragging() const { return drag_running_; }

  // --- What the verbs, buttons and menus open (TesserFormVerbs.cpp) ---------------------------------------
  // Each gets the command line's paths (from_command_line) or acts on the viewer; at_start: before the
  // main window shows.
  void EncryptDialog(const std::vector<std::string>& paths, bool from_command_line);
  void ZipDialog();
  void ExtractDialog(const std::vector<std::string>& paths, bool from_command_line);
  void ShredDialog(const std::vector<std::string>& paths, bool from_command_line);
  void SignDialog(const std::vector<std::string>& paths, bool from_command_line);
  void VerifyDialog(const std::vector<std::string>& paths);
  void RebuildFtpMenus();
  // The FTP pop-up's "&New Account", a store-at-site item, and a double click on an FTP folder of the
  // viewer (TesserFormFtp.cpp).
  void NewFTPAccount();
  void StoreAtFTPSiteDialog(const std::string& hint);
  void OpenFTPFolder(TMSTreeNode& folder);
  TFTPAccounts FtpAccounts() const;
  void ShowAbout();
  // The help file with the desktop's opener; a message naming it when it is not there.
  void ShowHelp();
  void AddFilesFromDialog();

  // --- Controls --------------------------------------------------------------------------------------------
  QFrame* TesserDrop = nullptr;
  QLabel* TesserImage = nullptr;
  QWidget* ExpandPanel = nullptr;
  TMSTreeView* FileView = nullptr;
  QWidget* UIPanel = nullptr;
  QLabel* UILabel = nullptr;
  QProgressBar* BuildingAnimation = nullptr;
  QPushButton* ArchiveButton = nullptr;
  QPushButton* ExtractButton = nullptr;
  QPushButton* ShredButton = nullptr;
  QPushButton* SignButton = nullptr;
  QPushButton* FTPButton = nullptr;
  QPushButton* HelpButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel* StatusPanels[2] = {nullptr, nullptr};
  QMenu* FileViewPopUp = nullptr;
  QMenu* DropPopUp = nullptr;
  QMenu* ArchivePopUp = nullptr;
  QMenu* HelpPopup = nullptr;
  QMenu* FTPPopUp = nullptr;
  QTimer* TWTimer = nullptr;
  QTimer* ShredTimer = nullptr;
  TProgressForm* ProgressForm() const { return progress_.get(); }

  // The menu item of a pop-up with this caption (the first one); nullptr when none.
  static QAction* Item(QMenu& menu, const QString& caption);
  // Where a button's pop-up opens: x = button left + window left + 3, y = expand panel top + window top
  // + button top + button height + 23.
  QPoint PopupPosition(const QPushButton& button) const;
  void ShowPopup(QPushButton& button, QMenu& menu);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void BuildViewer();
  // Sets the size limits of the state (collapsed: fixed) and the height.
  void SetHeight(int height);
  void LayOut(int height);
  void CloseDown();
  // What the encrypt, extract and shred dialogs take from the program; one of them run modally.
  TDialogContext DialogContext();
  template <typename Form, typename... Args>
  void RunDialog(Args&&... args);
  // Drag and drop on the drop zone and the viewer (TesserFormDrag.cpp).
  bool DropEvent(QObject* watched, QEvent* event);
  bool DragStartEvent(QEvent* event);

  TTesserFormServices services_;
  TDirStrings dirs_;
  TFormStrings forms_;
  TDialogStrings texts_;
  TAppStrings app_;
  TDesktopSettings settings_;
  std::unique_ptr<TMsgFormMessages> own_messages_;
  IDesktopMessages* messages_ = nullptr;
  std::unique_ptr<TQtTesserMGR> engine_;
  std::unique_ptr<TDesktopFileSet> file_set_;
  TSessionRecord session_;
  TWorkFolderHolds holds_;
  std::unique_ptr<TViewerSession> viewer_;  // goes before the tree its nodes are in
  std::unique_ptr<TProgressForm> progress_;
  std::unique_ptr<IDragExecutor> own_drag_;
  IDragExecutor* drag_ = nullptr;
  bool expanded_ = false;
  bool dragging_ = false;  // the press has started its drag; stays set until the next press
  bool drag_running_ = false;
  bool closed_ = false;
  QPoint press_position_;
  int inactivity_ms_ = 0;
};

}  // namespace tesser
