#pragma once
// TForm1: the viewer's one window. In display mode it shows a message the engine opened: the received
// header panel (sender, date, recipients, subject, the red authentication report and who it was
// received by), the body and the attachments, which are stored in the viewer's private folder while
// the window lives. FormCreate runs the start's mode; CleanUp frees what the window holds.
//
// Compose mode: the send header panel, the compose tool bar and menu, an editable body, file dropping
// on. A start without parameters composes a new message; the answers turn the shown message into a draft.
#include <QMainWindow>
#include <chrono>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "engine/SessionRecord.h"
#include "mail/Message.h"
#include "platform/DateTime.h"
#include "viewer/AttachmentFolder.h"
#include "viewer/ComposeDraft.h"
#include "viewer/ViewerCommandLine.h"
#include "viewer/ViewerMessages.h"
#include "viewer/ViewerSettings.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QToolButton;
class QToolBar;

namespace tesser {

class CommandRunner;
class IEngineUi;
class TEnvelopeSet;
class TFileDrag;
class TQtMessagePrinter;
class TSendField;
class TTesserCrypto;
class TViewerEngine;
class TViewerMapiDialogs;

inline constexpr char kViewerHelpMissingText[] = "The help file is not installed: ";

// What the window is given from outside, so that tests can script it.
struct TViewerServices {
  IViewerMessages* Messages = nullptr;  // none: the Qt message box
  IEngineUi* EngineUi = nullptr;        // none: the Qt dialogs of TQtEngineUi
  CommandRunner* Runner = nullptr;      // none: DefaultCommandRunner()
  // The clock of the mail client's wait; none: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> Now;
  // One step of a wait, events processed; none: Qt's events for that long.
  std::function<void(std::chrono::milliseconds)> Pause;
  // Where a password "-" of the key distribution is read from; none: standard input.
  std::istream* Input = nullptr;
  // The clock of a send (the Date line and the spool files' names); none: the system's clock.
  std::function<TDateTime()> Clock;
};

enum class TFormStart { ShowWindow, Ended };

class TForm1 final : public QMainWindow {
 public:
  static constexpr int kHeaderHeight = 87;

  explicit TForm1(TViewerServices services = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // The start: settings, engine, seed, then the mode of the parameters (the program's name left out).
  // Ended when the mode has done its work and the program is to end.
  TFormStart FormCreate(const std::vector<std::string>& parameters);

  // Shows a decrypted message (the engine's envelope set holds what authentication found).
  void LoadMessage(MemoryStream& decrypted);
  // Shows Message() as it was loaded, with the report and the address it was received by; its
  // attachments go into the private folder.
  void ShowLoadedMessage(const std::string& report, const std::string& received_by);
  // Appends the path to the attachment files and an item with its name and icon to the view.
  void AddFileToListView(const std::string& path);
  // Turns the shown message into the answer's draft and switches to compose mode.
  void PrepareMessage(TAnswerKind kind);
  // Compose mode; without keep_attachments the attachment view and files are emptied and the view hidden.
  void SetComposeMode(bool keep_attachments);
  // Deletes the attachments and their folder, frees engine and gatherer; a second call skips the latter.
  // In the key distribution the text goes back to its file, once.
  void CleanUp();
  // Once the window shows: the key distribution asks for the people to send the key to.
  void FormShow();

  // --- Commands -------------------------------------------------------------------------------------
  void SaveMessageClick();
  void PrintMessageClick();
  void CopyClick();
  void ToggleSignatureClick();
  void OutlookExpressClick();
  void OpenAttachmentClick();
  void SaveAttachmentClick();
  // Checks the recipients and the subject, then sends by the delivery rules; true when sent, and then
  // the window has closed. A failed send says why and leaves the window composing.
  bool SendMessage();
  void AttachFileClick();
  void RemoveAttachmentClick();
  // The address selection for the three recipient fields: the mail client's address book with UseMAPI,
  // else the viewer's address window; what the person chose replaces the fields.
  void SpeedToClick();
  // "Cut", "Copy" and "Paste" of the compose menu on the focused field.
  void ComposeClipboardClick(const char* operation);
  // Lays the compose header panel out for the recipient fields' heights.
  void SendHeadDraw();
  void ReplyToAuthorClick() { PrepareMessage(TAnswerKind::ReplyToAuthor); }
  void ReplyAllClick() { PrepareMessage(TAnswerKind::ReplyAll); }
  void ForwardClick() { PrepareMessage(TAnswerKind::Forward); }
  void ExitClick();
  void AboutClick();
  void ContentsClick();

  // --- State ----------------------------------------------------------------------------------------
  const TViewerSettings& Settings() const { return settings_; }
  const TViewerCommand& Command() const { return command_; }
  TmsMessage& Message() { return ms_; }
  const std::vector<std::string>& AttachmentFiles() const { return attachment_files_; }
  // The private folder of the attachments; "" before a message or after CleanUp.
  std::string AttachmentFolder() const { return folder_ ? folder_->Path() : std::string(); }
  bool DisplayMode() const { return display_mode_; }
  bool ComposeMode() const { return compose_mode_; }
  // The engine while it lives (FormCreate to CleanUp).
  TTesserCrypto* Engine() const;
  TEnvelopeSet* Envelopes() const;
  TQtMessagePrinter& Printer() { return *printer_; }
  TFileDrag* FileDrag1 = nullptr;

  // --- Controls -------------------------------------------------------------------------------------
  QMenuBar* RecvMenu;
  QMenuBar* SendMenu;
  QToolBar* DisplayToolBar;
  QToolBar* ComposeToolBar;
  QWidget* RecvHeaders;
  QWidget* RecvData;
  QLineEdit* RecvFrom;
  QLineEdit* RecvDate;
  QLineEdit* RecvTo;
  QLineEdit* RecvCC;
  QLineEdit* RecvSubject;
  QLabel* AuthText;
  QLabel* RecvBy;
  QWidget* SendHeaders;
  TSendField* SendTo;
  TSendField* SendCC;
  TSendField* SendBCC;
  QLineEdit* SendSubject;
  QToolButton* SpeedTo;
  QToolButton* SpeedCC;
  QToolButton* SpeedBCC;
  QLabel* SendLabels[4];  // To, CC, BCC, subject
  QPlainTextEdit* BodyText;
  QListWidget* attachments;
  QMenu* AttachPopup;
  QMenu* SendAttach;
  std::vector<QLabel*> StatusPanels;  // 0 to 3: 1 the user, 3 the access level

  QAction* SaveAction;
  QAction* PrintAction;
  QAction* CopyAction;
  QAction* ToggleSignatureAction;
  QAction* OutlookExpressAction;
  QAction* OpenFileAction;
  QAction* SaveFileAction;
  QAction* ReplyToAuthorAction;
  QAction* ReplyAllAction;
  QAction* ForwardAction;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void AddHelpMenu(QMenuBar& bar);
  void BuildToolBars();
  void BuildHeaders(QWidget* central);
  TFormStart OpenMessageFile();
  TFormStart OpenKeyFile();
  TFormStart StartNewMessage();
  TFormStart LoadDistrib();
  void SaveDistribText();
  void ShowSessionPanels();
  void SetDisplayMode();
  void ApplyHeaderHeight();
  void ApplyFieldWidths();
  void BuildSendHeaders(QWidget* central);
  void ClearComposeFields();
  // Simple MAPI for this window: the provider loaded and its dialogs registered on this thread. Raises
  // the binding's error when there is no provider.
  void UseMapi();
  // A reply with UseMAPI but not EncryptMAPI goes to the mail client's send dialog, and the program ends.
  void HandOverToMailClient();
  // Frees what the window holds and ends the program.
  void EndProgram();
  std::string DateText() const;
  int SelectedAttachment() const;
  IViewerMessages& Messages();
  CommandRunner& Runner();
  void Pause(std::chrono::milliseconds step);
  std::chrono::steady_clock::time_point Now() const;

  TViewerServices services_;
  std::unique_ptr<IViewerMessages> own_messages_;
  TViewerSettings settings_;
  TViewerCommand command_;
  TSessionRecord session_;
  std::unique_ptr<TViewerEngine> engine_;
  TmsMessage ms_;
  std::unique_ptr<TQtMessagePrinter> printer_;
  std::unique_ptr<TAttachmentFolder> folder_;
  std::unique_ptr<TViewerMapiDialogs> mapi_dialogs_;
  std::vector<std::string> attachment_files_;
  bool display_mode_ = false;
  bool compose_mode_ = false;
  bool distributing_ = false;
  bool distrib_saved_ = false;
};

// The program: the window's start for the parameters, then the window until it closes when one stays.
// report (when set) is called once the window stays, before it shows. Returns the exit status.
int RunPostglass(const std::vector<std::string>& parameters, TViewerServices services = {},
                 const std::function<void(TForm1&)>& report = {});

}  // namespace tesser
