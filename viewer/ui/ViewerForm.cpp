/*
 * Runs the viewer's window from reading the start parameters to removing what it stored. The
 * constructor builds the controls of both modes and shows neither; FormCreate then reads the
 * parameters, makes the engine and takes a path that either ends the program or leaves the window
 * to be shown. A received message is decrypted into ms_, which feeds the controls, printing,
 * saving and the answers, while attachment_files_ must stay row for row with the attachment view.
 * CleanUp is reached from Exit, from closing and from the destructor, so its steps have to bear
 * repetition.
 */
#include "viewer/ui/ViewerForm.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <filesystem>

#include "mail/Headers.h"
#include "mail/MailDate.h"
#include "platform/CommandRunner.h"
#include "platform/DateTime.h"
#include "platform/ProgramFolder.h"
#include "viewer/KeyFileMode.h"
#include "viewer/MapiSave.h"
#include "viewer/MessageFile.h"
#include "viewer/MessageTexts.h"
#include "viewer/ui/AuthDisplay.h"
#include "viewer/ui/FileDrag.h"
#include "viewer/ui/MapiDialogs.h"
#include "viewer/ui/SendField.h"
#include "viewer/ui/QtMessagePrinter.h"
#include "viewer/ui/ViewerEngine.h"
#include "viewer/ui/ViewerMessageBox.h"

namespace tesser {
namespace {

// Qt reads the std::string as UTF-8, and toStdString gives UTF-8 back, so texts pass between the
// controls and the mail code unchanged as long as they are valid UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

constexpr int kFieldHeight = 15;
// Rows are 17 apart and 15 high, which leaves a gap of 2. The fifth row (row 4) starts at 2 + 4 *
// 17 = 70 and ends at 85, inside the panel's kHeaderHeight of 87; a sixth would not fit.
constexpr int kFieldStep = 17;
constexpr int kLabelWidth = 60;
// The mail client's copy of the message is deleted after this much, and tried again so often.
constexpr std::chrono::seconds kMailClientWait{4};
constexpr int kDeleteAttempts = 10;
constexpr std::chrono::milliseconds kDeletePause{500};
constexpr std::chrono::milliseconds kWaitStep{50};

// The width of 100 is provisional: these fields are in no layout, and ApplyFieldWidths stretches
// them once their panel gets its size.
QLineEdit* HeaderField(QWidget* parent, const char* name, int row) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setFrame(false);
  field->setReadOnly(true);
  field->setGeometry(5, 2 + row * kFieldStep, 100, kFieldHeight);
  return field;
}

void HeaderLabel(QWidget* parent, const char* text, int row) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(5, 2 + row * kFieldStep, kLabelWidth - 5, kFieldHeight);
}

}  // namespace

// The order matters: the services are settled before anything can report, the menus and panels
// exist before the code below hides them, and both menu bars are made before one holder takes
// them.
TForm1::TForm1(TViewerServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)), printer_(std::make_unique<TQtMessagePrinter>(this)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kViewerTitle));
  resize(620, 480);
  // From here on services_.Messages is never null, which is what lets Messages() dereference it
  // without a test. A box passed in stays the caller's; the default one belongs to the window.
  if (services_.Messages == nullptr) {
    own_messages_ = std::make_unique<TViewerMessageBox>(this);
    services_.Messages = own_messages_.get();
  }
  ms_.SetCommandRunner(services_.Runner);
  // The printer gets the address of ms_, so loading another message needs no second call. ms_ is
  // declared before printer_ and is therefore destroyed after it; keep that order.
  printer_->Printer().SetMailMessage(&ms_);
  printer_->Printer().SetPrintDialog(true);
  printer_->Printer().SetStatusWindow(true);
  printer_->Printer().MessageTextFont() = kViewerMessageTextFont;

  BuildMenus();
  BuildToolBars();
  auto* central = new QWidget(this);
  BuildHeaders(central);
  setCentralWidget(central);

  auto* bar = new QStatusBar(this);
  for (int i = 0; i < 4; ++i) {
    auto* panel = new QLabel(bar);
    // Panel 2 alone has a stretch factor, so it takes the spare width and pushes panel 3, the
    // access level, to the right edge.
    bar->addWidget(panel, i == 2 ? 1 : 0);
    StatusPanels.push_back(panel);
  }
  setStatusBar(bar);

  FileDrag1 = new TFileDrag(this);
  FileDrag1->SetEnableDrop(false);
  // Dropped files join the draft's attachments. The view has to be shown here because
  // SetComposeMode hides it when a draft starts without attachments.
  FileDrag1->OnDrop = [this](TFileDrag& drop) {
    if (!compose_mode_) return;
    for (const std::string& path : drop.NameWithPath()) AddFileToListView(path);
    attachments->show();
  };

  // Neither mode until a start chooses one: display controls hidden.
  RecvHeaders->hide();
  SendHeaders->hide();
  DisplayToolBar->hide();
  ComposeToolBar->hide();
  attachments->hide();
  // Both menus live in one holder and the mode shows one: a window drops the menu bar it is given next.
  auto* menus = new QWidget(this);
  auto* menu_layout = new QVBoxLayout(menus);
  menu_layout->setContentsMargins(0, 0, 0, 0);
  menu_layout->setSpacing(0);
  menu_layout->addWidget(RecvMenu);
  menu_layout->addWidget(SendMenu);
  // The holder counts as the window's menu widget, so switching modes is just hiding one bar and
  // showing the other; neither bar is ever replaced or deleted on the way.
  setMenuWidget(menus);
}

// Covers a window that is destroyed without having been closed, such as one whose start ended at
// once. The child controls still exist here, since the base class deletes them after this body.
TForm1::~TForm1() { CleanUp(); }

// Builds both menu bars once, at construction. The actions call the same click methods as the tool
// bars, so a command's behaviour is changed in its method and not here.
void TForm1::BuildMenus() {
  RecvMenu = new QMenuBar(this);
  RecvMenu->setObjectName(QStringLiteral("RecvMenu"));
  QMenu* file = RecvMenu->addMenu(QStringLiteral("&File"));
  SaveAction = file->addAction(QStringLiteral("Save "), this, [this] { SaveMessageClick(); });
  SaveAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  PrintAction = file->addAction(QStringLiteral("&Print"), this, [this] { PrintMessageClick(); });
  PrintAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
  file->addSeparator();
  file->addAction(QStringLiteral("E&xit"), this, [this] { ExitClick(); });
  QMenu* edit = RecvMenu->addMenu(QStringLiteral("&Edit"));
  CopyAction = edit->addAction(QStringLiteral("&Copy"), this, [this] { CopyClick(); });
  CopyAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
  ToggleSignatureAction = edit->addAction(QStringLiteral("Toggle Signature"), this, [this] { ToggleSignatureClick(); });
  QMenu* open_with = RecvMenu->addMenu(QStringLiteral("&Open With"));
  OutlookExpressAction =
      open_with->addAction(QStringLiteral("MS &OutLook Express"), this, [this] { OutlookExpressClick(); });
  OutlookExpressAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
  QMenu* message = RecvMenu->addMenu(QStringLiteral("&Message"));
  ReplyToAuthorAction = message->addAction(QStringLiteral("&Reply to Author"), this, [this] { ReplyToAuthorClick(); });
  ReplyAllAction = message->addAction(QStringLiteral("Reply &All"), this, [this] { ReplyAllClick(); });
  ForwardAction = message->addAction(QStringLiteral("&Forward"), this, [this] { ForwardClick(); });
  AddHelpMenu(*RecvMenu);

  SendMenu = new QMenuBar(this);
  SendMenu->setObjectName(QStringLiteral("SendMenu"));
  SendMenu->hide();
  QMenu* send_file = SendMenu->addMenu(QStringLiteral("&File"));
  // Ctrl+S is also the key of Save in the other menu bar. Qt ignores the shortcuts of a hidden
  // menu bar, so the two do not clash while just one bar is visible.
  send_file->addAction(QStringLiteral("Send"), this, [this] { SendMessage(); })
      ->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  send_file->addAction(QStringLiteral("&Attach File"), this, [this] { AttachFileClick(); })
      ->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
  send_file->addAction(QStringLiteral("E&xit"), this, [this] { ExitClick(); });
  QMenu* send_edit = SendMenu->addMenu(QStringLiteral("&Edit"));
  // The fields take Ctrl+X, Ctrl+C and Ctrl+V themselves.
  send_edit->addAction(QStringLiteral("Cu&t"), this, [this] { ComposeClipboardClick("cut"); });
  send_edit->addAction(QStringLiteral("&Copy"), this, [this] { ComposeClipboardClick("copy"); });
  send_edit->addAction(QStringLiteral("&Paste"), this, [this] { ComposeClipboardClick("paste"); });
  SendMenu->addAction(QStringLiteral("&Address Book"), this, [this] { SpeedToClick(); });
  AddHelpMenu(*SendMenu);
}

void TForm1::AddHelpMenu(QMenuBar& bar) {
  QMenu* help = bar.addMenu(QStringLiteral("&Help"));
  help->addAction(QStringLiteral("&Contents"), this, [this] { ContentsClick(); });
  help->addAction(QStringLiteral("&About"), this, [this] { AboutClick(); });
}

// These actions are separate objects from those of the menus, although they lead to the same
// methods: disabling SaveAction, for example, leaves the tool bar's Save Message enabled.
void TForm1::BuildToolBars() {
  DisplayToolBar = addToolBar(QStringLiteral("Display"));
  DisplayToolBar->setObjectName(QStringLiteral("DisplayToolBar"));
  DisplayToolBar->setMovable(false);
  DisplayToolBar->addAction(QStringLiteral("Save Message"), this, [this] { SaveMessageClick(); });
  DisplayToolBar->addAction(QStringLiteral("Print Message"), this, [this] { PrintMessageClick(); });
  DisplayToolBar->addAction(QStringLiteral("Copy"), this, [this] { CopyClick(); });
  DisplayToolBar->addAction(QStringLiteral("Toggle Signature"), this, [this] { ToggleSignatureClick(); });
  DisplayToolBar->addAction(QStringLiteral("Reply to Author"), this, [this] { ReplyToAuthorClick(); });
  DisplayToolBar->addAction(QStringLiteral("Reply to All"), this, [this] { ReplyAllClick(); });
  DisplayToolBar->addAction(QStringLiteral("Forward"), this, [this] { ForwardClick(); });
  ComposeToolBar = addToolBar(QStringLiteral("Compose"));
  ComposeToolBar->setObjectName(QStringLiteral("ComposeToolBar"));
  ComposeToolBar->setMovable(false);
  ComposeToolBar->addAction(QStringLiteral("Send"), this, [this] { SendMessage(); });
  ComposeToolBar->addAction(QStringLiteral("Attach File"), this, [this] { AttachFileClick(); });
  ComposeToolBar->addAction(QStringLiteral("Address Book"), this, [this] { SpeedToClick(); });
}

// Stacks the received headers, the send headers, the body and the attachments in one column. Both
// header panels are in the column all the time, and a hidden one takes no room in the layout.
void TForm1::BuildHeaders(QWidget* central) {
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  RecvHeaders = new QWidget(central);
  RecvHeaders->setObjectName(QStringLiteral("RecvHeaders"));
  auto* recv_layout = new QVBoxLayout(RecvHeaders);
  recv_layout->setContentsMargins(0, 0, 0, 0);
  recv_layout->setSpacing(0);
  auto* recv_top = new QWidget(RecvHeaders);
  recv_top->setFixedHeight(kHeaderHeight);
  auto* top_layout = new QHBoxLayout(recv_top);
  top_layout->setContentsMargins(0, 0, 0, 0);
  top_layout->setSpacing(0);
  auto* recv_labels = new QWidget(recv_top);
  recv_labels->setFixedWidth(kLabelWidth);
  int row = 0;
  for (const char* text : {"From:", "Date:", "To:", "CC:", "Subject:"}) HeaderLabel(recv_labels, text, row++);
  RecvData = new QWidget(recv_top);
  RecvData->setObjectName(QStringLiteral("RecvData"));
  RecvFrom = HeaderField(RecvData, "RecvFrom", 0);
  RecvDate = HeaderField(RecvData, "RecvDate", 1);
  RecvTo = HeaderField(RecvData, "RecvTo", 2);
  RecvCC = HeaderField(RecvData, "RecvCC", 3);
  RecvSubject = HeaderField(RecvData, "RecvSubject", 4);
  top_layout->addWidget(recv_labels);
  top_layout->addWidget(RecvData, 1);
  RecvBy = new QLabel(recv_top);
  RecvBy->setObjectName(QStringLiteral("RecvBy"));
  top_layout->addWidget(RecvBy, 0, Qt::AlignTop | Qt::AlignRight);
  AuthText = new QLabel(RecvHeaders);
  AuthText->setObjectName(QStringLiteral("AuthText"));
  AuthText->setStyleSheet(QStringLiteral("color: red; padding-left: 5px"));
  // Wrapping is what makes the label's height depend on its width; ApplyHeaderHeight relies on
  // that when it asks for heightForWidth.
  AuthText->setWordWrap(true);
  recv_layout->addWidget(recv_top);
  recv_layout->addWidget(AuthText);
  // The fields inside RecvData are placed by hand, so no layout follows its width. The filter sees
  // its resize events and adjusts the fields.
  RecvData->installEventFilter(this);

  // Must come before the layout calls at the end, which add SendHeaders to the column.
  BuildSendHeaders(central);

  BodyText = new QPlainTextEdit(central);
  BodyText->setObjectName(QStringLiteral("BodyText"));
  BodyText->setReadOnly(true);
  QFont body_font(QStringLiteral("Arial"));
  body_font.setPixelSize(13);
  BodyText->setFont(body_font);

  attachments = new QListWidget(central);
  attachments->setObjectName(QStringLiteral("attachments"));
  attachments->setViewMode(QListView::IconMode);
  attachments->setIconSize(QSize(32, 32));
  attachments->setFixedHeight(72);
  attachments->setContextMenuPolicy(Qt::CustomContextMenu);
  AttachPopup = new QMenu(this);
  AttachPopup->setObjectName(QStringLiteral("AttachPopup"));
  OpenFileAction = AttachPopup->addAction(QStringLiteral("&Open File"), this, [this] { OpenAttachmentClick(); });
  SaveFileAction = AttachPopup->addAction(QStringLiteral("&Save File"), this, [this] { SaveAttachmentClick(); });
  SendAttach = new QMenu(this);
  SendAttach->setObjectName(QStringLiteral("SendAttach"));
  // A draft's attachments are files on disk that ms_ need not know, so this opens the path from
  // attachment_files_ by row. With nothing selected the row is -1 and nothing happens.
  SendAttach->addAction(QStringLiteral("Open File"), this, [this] {
    const int row = attachments->currentRow();
    if (row >= 0 && row < static_cast<int>(attachment_files_.size())) Runner().Open(attachment_files_[row]);
  });
  SendAttach->addAction(QStringLiteral("Remove Attachment"), this, [this] { RemoveAttachmentClick(); });
  // One view serves both modes, so the menu is chosen at the moment of the click. The point
  // arrives in the viewport's coordinates and is turned into screen coordinates for the popup.
  connect(attachments, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& at) {
            (compose_mode_ ? SendAttach : AttachPopup)->popup(attachments->viewport()->mapToGlobal(at));
          });
  connect(attachments, &QListWidget::itemDoubleClicked, this, [this] { OpenAttachmentClick(); });

  layout->addWidget(RecvHeaders);
  layout->addWidget(SendHeaders);
  layout->addWidget(BodyText, 1);
  layout->addWidget(attachments);
}

TTesserCrypto* TForm1::Engine() const { return engine_ ? &engine_->Engine() : nullptr; }
TEnvelopeSet* TForm1::Envelopes() const { return engine_ ? &engine_->Envelopes() : nullptr; }

IViewerMessages& TForm1::Messages() { return *services_.Messages; }

CommandRunner& TForm1::Runner() { return services_.Runner ? *services_.Runner : DefaultCommandRunner(); }

std::chrono::steady_clock::time_point TForm1::Now() const {
  return services_.Now ? services_.Now() : std::chrono::steady_clock::now();
}

// Pending events are handled first, for at most the step, and then the thread sleeps the full
// step. A 50 ms step can thus last about 100 ms, which is why waits compare clock times and do not
// count steps. Handlers may run in here, so state can differ after the call.
void TForm1::Pause(std::chrono::milliseconds step) {
  if (services_.Pause) {
    services_.Pause(step);
    return;
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(step.count()));
  QThread::msleep(static_cast<unsigned long>(step.count()));
}

// --- Start -------------------------------------------------------------------------------------------

TFormStart TForm1::FormCreate(const std::vector<std::string>& parameters) {
  command_ = ParseViewerCommand(parameters);
  // Needs the parsed command, because the settings are read for its mode.
  settings_ = ReadViewerSettings(IniFile(SettingsFilePath()), command_.Mode);
  switch (command_.Mode) {
    case TViewerMode::ReportFailed:
    case TViewerMode::ReportSuccess:
      // A report file needs no engine and no logon.
      ShowAuthReport(command_.Path, Messages(), this);
      return TFormStart::Ended;
    default:
      break;
  }
  // Made before the branches below, which all use it through engine_ without a test. The modes not
  // named there, the plain message and the Mapi one, both end up in OpenMessageFile.
  engine_ = std::make_unique<TViewerEngine>(services_.EngineUi);
  if (command_.Mode == TViewerMode::Compose) return StartNewMessage();
  if (command_.Mode == TViewerMode::Distribute) return LoadDistrib();
  if (command_.Mode == TViewerMode::KeyFile) return OpenKeyFile();
  return OpenMessageFile();
}

// Loads the key file and reports the outcome in a message box; success and failure both end the
// program, so the window is never shown.
TFormStart TForm1::OpenKeyFile() {
  std::string report;
  try {
    report = LoadTWKFile(engine_->Engine(), session_, command_.Path);
  } catch (const std::exception& e) {
    // The load was cut short, so what the engine had reported until then is put before the error's
    // own text and the person sees how far it came.
    report = engine_->Engine().KeyReport + e.what();
  }
  Messages().ShowMessage(report);
  return TFormStart::Ended;
}

TFormStart TForm1::StartNewMessage() {
  // A failed logon ends quietly, as for a message file.
  if (!engine_->Engine().OpenSession(session_)) return TFormStart::Ended;
  ShowSessionPanels();
  // Nothing is kept from a previous message: false empties the attachment view and its file list
  // together.
  SetComposeMode(false);
  ClearComposeFields();
  setWindowTitle(QStringLiteral("New Message"));
  SendTo->setFocus();
  return TFormStart::ShowWindow;
}

void TForm1::ShowSessionPanels() {
  StatusPanels[1]->setText(Q(engine_->Engine().User));
  StatusPanels[3]->setText(QString::number(engine_->Engine().UserLevel));
}

// Logs on, reads the file, has the envelope set authenticate and decrypt it, and loads the result.
// A refused message and a raised error get different texts, but both end the program.
TFormStart TForm1::OpenMessageFile() {
  TTesserCrypto& engine = engine_->Engine();
  // A failed logon ends quietly: the engine's dialog said what there was to say.
  if (!engine.OpenSession(session_)) return TFormStart::Ended;
  ShowSessionPanels();
  try {
    MemoryStream sealed = ReadMessageFile(command_.Path);
    MemoryStream opened;
    if (!engine_->Envelopes().AuthenticateMessage(sealed, opened)) {
      Messages().ShowError(NotDecryptedText(command_.Path));
      return TFormStart::Ended;
    }
    // Created after authentication has succeeded, so a message that cannot be decrypted leaves no
    // folder behind. LoadMessage writes the attachments into it.
    folder_ = std::make_unique<TAttachmentFolder>();
    LoadMessage(opened);
    // The message is loaded in this mode too, although the window stays unseen: loading fills ms_
    // and stores the attachments in the folder whose path is handed over here. CleanUp then
    // deletes those copies, so it must come after the handover.
    if (command_.Mode == TViewerMode::Mapi) {
      if (!MessagetoSaveMAPI(ms_, BodyTextOf(ms_.Body()), folder_->Path()))
        Messages().ShowError(kMapiSaveFailedText);
      CleanUp();
      return TFormStart::Ended;
    }
  } catch (const std::exception&) {
    Messages().ShowError(NotOpenedText(command_.Path));
    // The error may have come halfway through LoadMessage, with some attachments already written;
    // this removes them.
    CleanUp();
    return TFormStart::Ended;
  }
  return TFormStart::ShowWindow;
}

// --- Display -----------------------------------------------------------------------------------------

std::string TForm1::DateText() const {
  const MailDate date = ParseMailDate(HeaderFieldValue(ms_.Headers(), "Date"));
  // Zero stands for a date that could not be had, and is shown as the unknown text instead of
  // being decoded into a calendar day.
  if (date.dateTime == 0) return kUnknownDateText;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(date.dateTime, year, month, day);
  DecodeTime(date.dateTime, hour, minute, second, msec);
  const QDateTime when(QDate(year, month, day), QTime(hour, minute, second));
  // Date and time follow the system's short format, while the zone is added as the parser gave it.
  return QLocale::system().toString(when, QLocale::ShortFormat).toStdString() + " " + date.zone;
}

// Takes the decrypted bytes to the screen: parse into ms_, import the sender's keys, compose the
// report, show. It needs a live engine and the results of the authentication that produced these
// bytes.
void TForm1::LoadMessage(MemoryStream& decrypted) {
  TTesserCrypto& engine = engine_->Engine();
  TEnvelopeSet& envelopes = engine_->Envelopes();
  ms_.Clear();
  MemoryStream text(MessageTextOf(decrypted.ToString()));
  ms_.LoadFromStream(text);
  // Key header lines of the sender go into the user's tables, trusted only from an authenticated sender.
  engine.ImportKeyBlock(ms_.Headers(), envelopes.AuthResult == 3);
  // Built after the key import so that what the import adds to KeyReport is in it. The engine's
  // text is cleared next, or it would turn up again in the report of a later message.
  const std::string report = AuthenticationText(envelopes.AuthReport, engine.KeyReport);
  engine.KeyReport.clear();
  ShowLoadedMessage(report, envelopes.RecipientAddress);
}

// Fills the display controls from ms_ and does not use the engine, so it works for a message put
// into ms_ by other means.
void TForm1::ShowLoadedMessage(const std::string& report, const std::string& received_by) {
  setWindowTitle(Q(MessageCaption(ms_.Subject())));
  RecvFrom->setText(Q(SenderText(ms_.Sender())));
  attachments->setVisible(ms_.Attachments().Count() > 0);
  RecvTo->setText(Q(RecipientsText(ms_.Recipients())));
  RecvCC->setText(Q(RecipientsText(ms_.CC())));
  RecvSubject->setText(Q(ms_.Subject()));
  RecvDate->setText(Q(DateText()));
  // The label needs bare line feeds, and trailing ones would add empty red lines to the measured
  // height: "A\r\nB\r\n" becomes "A\nB", two lines.
  QString shown = Q(report).remove(QLatin1Char('\r'));
  while (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
  AuthText->setText(shown);
  RecvBy->setText(Q(ReceivedByText(received_by)));
  // Before ApplyHeaderHeight, which gives a hidden report no room. This also brings the report
  // back if it was toggled off for the previous message.
  AuthText->show();
  ApplyHeaderHeight();
  BodyText->setPlainText(Q(BodyTextOf(ms_.Body())));

  if (!folder_) folder_ = std::make_unique<TAttachmentFolder>();
  // View and file list are emptied together, then refilled in the order of the message's
  // attachments. SelectedAttachment uses a view row as an index into ms_, so that order must hold.
  attachments->clear();
  attachment_files_.clear();
  for (const std::string& path : WriteAttachments(ms_.Attachments(), folder_->Path())) AddFileToListView(path);
  SetDisplayMode();
}

// Adds one path and one item, so the new row's number is also the path's index in
// attachment_files_. The list widget owns the item and appends it because it is given as the
// parent.
void TForm1::AddFileToListView(const std::string& path) {
  attachment_files_.push_back(path);
  auto* item = new QListWidgetItem(Q(std::filesystem::path(path).filename().string()), attachments);
  const QIcon icon = QFileIconProvider().icon(QFileInfo(Q(path)));
  if (!icon.isNull()) item->setIcon(icon);
}

// The counterpart of SetComposeMode: the two flags, the menus, the tool bars, the header panels,
// dropping and the body's read-only state change together. The attachment view is left to the
// caller.
void TForm1::SetDisplayMode() {
  display_mode_ = true;
  compose_mode_ = false;
  FileDrag1->SetEnableDrop(false);
  SendMenu->hide();
  RecvMenu->show();
  DisplayToolBar->show();
  RecvHeaders->show();
  ComposeToolBar->hide();
  SendHeaders->hide();
  BodyText->setReadOnly(true);
}

// Works from a displayed message only: once the draft exists display_mode_ is false, so a second
// Reply cannot quote the draft into itself. ms_ keeps the received message; the draft lives in the
// controls.
void TForm1::PrepareMessage(TAnswerKind kind) {
  if (!display_mode_) return;
  const std::string received_by = engine_ ? engine_->Envelopes().RecipientAddress : std::string();
  // The sender and date are taken as the header fields show them, so the answer quotes the same
  // text the person has just read.
  const TDraft draft = AnswerDraft(kind, ms_, RecvFrom->text().toStdString(), RecvDate->text().toStdString(),
                                   received_by);
  BodyText->setPlainText(Q(BodyTextOf(draft.Body)));
  SendTo->setText(Q(draft.To));
  SendCC->setText(Q(draft.CC));
  SendBCC->setText(Q(draft.BCC));
  SendSubject->setText(Q(draft.Subject));
  SetComposeMode(draft.KeepAttachments);
  setWindowTitle(Q(MessageCaption(draft.Subject)));
  // The mail client writes replies when it does not encrypt through us; forwards stay here.
  if (settings_.UseMAPI && !settings_.EncryptMAPI && kind != TAnswerKind::Forward) HandOverToMailClient();
}

// Switches the controls without touching the recipients, subject or body text, so a caller may
// fill those before the switch, as PrepareMessage does, or after it.
void TForm1::SetComposeMode(bool keep_attachments) {
  display_mode_ = false;
  compose_mode_ = true;
  BodyText->setReadOnly(false);
  RecvHeaders->hide();
  SendHeaders->show();
  if (!keep_attachments) {
    attachments->clear();
    attachment_files_.clear();
    attachments->hide();
  }
  RecvMenu->hide();
  SendMenu->show();
  DisplayToolBar->hide();
  ComposeToolBar->show();
  FileDrag1->SetEnableDrop(true);
  // Last, when the send panel is no longer hidden and can be laid out for its fields.
  SendHeadDraw();
}

void TForm1::ApplyHeaderHeight() {
  // isVisibleTo asks whether the label would show if its panel did. isVisible would be false while
  // the window is still hidden, as it is during loading, and the report would get no room.
  if (AuthText->isVisibleTo(RecvHeaders)) {
    // The label's lines wrap at the window's width.
    AuthText->setFixedHeight(AuthText->heightForWidth(std::max(1, width())));
    // The panel grows by the report: a report 32 high gives 87 + 32 = 119, and without one it
    // stays at 87.
    RecvHeaders->setFixedHeight(kHeaderHeight + AuthText->height());
  } else {
    RecvHeaders->setFixedHeight(kHeaderHeight);
  }
}

void TForm1::ApplyFieldWidths() {
  // Leaves 5 on each side, as the fields start at x = 5: in a panel 400 wide they are 390 wide and
  // end at 395.
  const int recv = RecvData->width() - 10;
  for (QLineEdit* field : {RecvFrom, RecvDate, RecvTo, RecvCC, RecvSubject}) field->resize(recv, kFieldHeight);
}

// Follows the resizing of the two header panels. A new width also changes where the report wraps,
// so the received panel's height is worked out again, but only in display mode.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == RecvData && event->type() == QEvent::Resize) {
    ApplyFieldWidths();
    if (display_mode_) ApplyHeaderHeight();
  }
  if (watched == SendHeaders && event->type() == QEvent::Resize) SendHeadDraw();
  // The event is passed on, so the watched widget still handles its own resize.
  return QMainWindow::eventFilter(watched, event);
}

// --- Commands ----------------------------------------------------------------------------------------

void TForm1::SaveMessageClick() {
  // With UseMAPI the message goes through MAPI along with the stored attachments, so it needs the
  // private folder; an empty path counts as a failed save. Otherwise the person picks a file.
  if (settings_.UseMAPI) {
    const std::string inside = folder_ ? folder_->Path() : std::string();
    if (inside.empty() || !MessagetoSaveMAPI(ms_, BodyTextOf(ms_.Body()), inside))
      Messages().ShowError(kMapiSaveFailedText);
    return;
  }
  QFileDialog dialog(this, QStringLiteral("Save the Message"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("eml"));
  dialog.setNameFilters({QStringLiteral("Outlook Messages (*.eml)"), QStringLiteral("Message Text (*.txt)")});
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  try {
    // Writes ms_ as it was loaded. Both name filters save the same content; the choice does not
    // convert the message.
    ms_.SaveToFile(dialog.selectedFiles().first().toStdString());
  } catch (const std::exception& e) {
    Messages().ShowError(e.what());
  }
}

void TForm1::PrintMessageClick() {
  try {
    printer_->Printer().PrintMessage();
  } catch (const std::exception& e) {
    Messages().ShowError(e.what());
  }
}

// Copies from whichever display control has the focus. Elsewhere, in the attachment view for
// instance, nothing matches and the clipboard stays as it is.
void TForm1::CopyClick() {
  QWidget* focused = QApplication::focusWidget();
  for (QLineEdit* field : {RecvDate, RecvTo, RecvFrom, RecvCC, RecvSubject})
    if (focused == field) field->copy();
  if (focused == BodyText) BodyText->copy();
}

void TForm1::ToggleSignatureClick() {
  AuthText->setVisible(!AuthText->isVisibleTo(RecvHeaders));
  ApplyHeaderHeight();
}

// Hands the message to the system's opener as a temporary .eml file, with this window hidden
// meanwhile. Each way out after hide() has to call show(), or the program would run on unseen.
void TForm1::OutlookExpressClick() {
  if (!folder_) return;
  hide();
  // The name carries the time: at 14:05:09 it is MSGTEMP140509.eml. It is joined directly to the
  // folder's path, which therefore has to end in a separator.
  const std::string path =
      folder_->Path() + "MSGTEMP" + QTime::currentTime().toString(QStringLiteral("hhmmss")).toStdString() + ".eml";
  try {
    FileStream file(path, FileMode::CreateExclusive);
    ms_.SaveToStream(file);
  } catch (const std::exception& e) {
    Messages().ShowError(e.what());
    show();
    return;
  }
  Runner().Open(path);
  // The opener gets time to read the file before it is deleted. The test is "at most", so with a
  // clock that moves just 50 ms per step the wait takes 81 steps and ends at 4.05 seconds.
  const auto began = Now();
  while (Now() - began <= kMailClientWait) Pause(kWaitStep);
  // Another program may still hold the file, hence the repeated attempts. The pause goes through
  // Pause, so events are handled between them. A copy that stays is in the private folder, which
  // CleanUp removes.
  if (!RemoveFileRetrying(path, kDeleteAttempts, [this] { Pause(kDeletePause); }))
    Messages().ShowError("The copy " + path + " could not be deleted; it goes when the window closes.");
  show();
}

// Gives -1 for no selection and for a row beyond the attachments of ms_; callers take a negative
// index as "do nothing".
int TForm1::SelectedAttachment() const {
  const int row = attachments->currentRow();
  return row >= 0 && row < ms_.Attachments().Count() ? row : -1;
}

void TForm1::OpenAttachmentClick() {
  const int index = SelectedAttachment();
  if (index < 0) return;
  try {
    ms_.OpenAttachment(index);
  } catch (const std::exception&) {
    Messages().ShowError(kNoApplicationText);
  }
}

void TForm1::SaveAttachmentClick() {
  const int index = SelectedAttachment();
  if (index < 0) return;
  const QString chosen = QFileDialog::getSaveFileName(this, QString(), attachments->item(index)->text());
  if (chosen.isEmpty()) return;
  try {
    FileStream file(chosen.toStdString(), FileMode::Create);
    // The bytes come from the message in memory and not from the copy in the private folder, so
    // changes another program made to that copy are not saved.
    const std::vector<std::uint8_t>& data = ms_.Attachments().Items(index).Data().Bytes();
    file.WriteBuffer(data.data(), data.size());
  } catch (const std::exception& e) {
    Messages().ShowError(e.what());
  }
}

void TForm1::ExitClick() {
  // close() leads to closeEvent, which calls CleanUp again; the second pass finds the engine gone.
  CleanUp();
  close();
}

// The answer is not used: either button just dismisses the text.
void TForm1::AboutClick() { Messages().AskOkCancel(ViewerAboutText(settings_), "About TesserMail"); }

void TForm1::ContentsClick() {
  // The file name is appended as it is, so ProgramFolder() has to end in a separator.
  const std::string help = ProgramFolder() + "Help.Hlp";
  // No help file is shipped: a missing one is named rather than handed to an opener that fails unseen.
  if (std::filesystem::is_regular_file(help))
    Runner().Open(help);
  else
    Messages().ShowMessage(kViewerHelpMissingText + help);
}

// --- End ---------------------------------------------------------------------------------------------

void TForm1::CleanUp() {
  SaveDistribText();
  // The stored copies of the shown message's attachments; files the user attached are not ours.
  if (folder_) folder_->Remove();
  engine_.reset();  // a second call finds it gone; the shared logon stays open
}

void TForm1::closeEvent(QCloseEvent* event) {
  CleanUp();
  QMainWindow::closeEvent(event);
}

// Runs one window from start to end. A start that ends by itself gives 0 even when it showed an
// error, and leaving the function destroys the window and so cleans up.
int RunPostglass(const std::vector<std::string>& parameters, TViewerServices services,
                 const std::function<void(TForm1&)>& report) {
  TForm1 window(std::move(services));
  const TFormStart start = window.FormCreate(parameters);
  if (start == TFormStart::Ended) return 0;
  if (report) report(window);
  window.show();
  // After show(), because the key distribution asks its question over the visible window, and
  // before exec() starts the main event loop.
  window.FormShow();
  return QApplication::exec();
}

}  // namespace tesser
