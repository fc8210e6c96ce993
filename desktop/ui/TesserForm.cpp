/*
 * Builds the main window and routes its input. The constructor reads paths and settings, picks the
 * given services or its own, creates the engine and the file set on top of it, then the controls,
 * the menus, the viewer and two timers, and ends collapsed. Buttons and menu items only forward to
 * the session, viewer and dialog methods, while eventFilter catches drops, drags and double clicks
 * on the child widgets. Size depends on expanded_: SetHeight applies the limits for that state and
 * LayOut places the controls by hand, as no Qt layout is used.
 */
#include "desktop/ui/TesserForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "desktop/ui/MSTreeView.h"
#include "desktop/ui/MsgForm.h"
#include "desktop/ui/PassForm.h"
#include "desktop/ui/ProgressForm.h"
#include "engine/ui/LogonArtwork.h"
#include "engine/ui/QtEngineUi.h"
#include "engine/ui/QtTesserMGR.h"
#include "platform/IniFile.h"

namespace tesser {
namespace {

constexpr int kStatusHeight = 22;
constexpr int kButtonWidth = 82;
constexpr int kButtonHeight = 25;
constexpr int kGap = 4;

// The drop zone's picture: a padlock beside the invitation to drop.
QPixmap DropZonePicture() {
  QPixmap picture(TTesserForm::kWidth, TTesserForm::kCollapsedHeight);
  picture.fill(QColor(0xf4, 0xf6, 0xfa));
  QPainter painter(&picture);
  painter.setPen(QPen(QColor(0x3a, 0x6e, 0xa5), 2, Qt::DashLine));
  painter.drawRoundedRect(QRect(6, 6, TTesserForm::kWidth - 12, TTesserForm::kCollapsedHeight - 12), 8, 8);
  painter.drawPixmap(18, 16, PadlockPicture(48));
  QFont font = painter.font();
  font.setBold(true);
  font.setPointSize(13);
  painter.setFont(font);
  painter.setPen(QColor(0x12, 0x2a, 0x4a));
  painter.drawText(QRect(80, 14, TTesserForm::kWidth - 96, 28), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("TesserMail Drop Zone"));
  font.setBold(false);
  font.setPointSize(9);
  painter.setFont(font);
  painter.drawText(QRect(80, 40, TTesserForm::kWidth - 96, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Drop files or folders here"));
  return picture;
}

QPushButton* MakeButton(QWidget* parent, const char* caption, const char* name) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromUtf8(name));
  button->resize(kButtonWidth, kButtonHeight);
  button->setAutoDefault(false);
  return button;
}

// A caption "-" becomes a separator, which is an action too and so counts in the positions of
// actions().
QMenu* MakeMenu(QWidget* parent, const char* name, std::initializer_list<const char*> captions) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QString::fromUtf8(name));
  for (const char* caption : captions) {
    if (std::string_view(caption) == "-")
      menu->addSeparator();
    else
      menu->addAction(QString::fromUtf8(caption));
  }
  return menu;
}

}  // namespace

// The order matters: the version and the settings file's path come from dirs_, the file set keeps
// to the engine made before it, and the menus are attached to controls that BuildControls has
// made.
TTesserForm::TTesserForm(TTesserFormServices services) : services_(std::move(services)) {
  // InitDesktop: paths, captions and settings, read once.
  dirs_ = LoadDirStrings();
  forms_ = MakeFormStrings(dirs_.Version);
  app_ = MakeAppStrings(dirs_.Version);
  settings_ = ReadDesktopSettings(IniFile(dirs_.IniFile));

  // messages_ and drag_ are what the rest of the class uses. They point either to a service from
  // outside, which the window does not own and which must outlive it, or to an object held in the
  // matching own_ member.
  if (services_.Messages != nullptr) {
    messages_ = services_.Messages;
  } else {
    own_messages_ = std::make_unique<TMsgFormMessages>(this);
    messages_ = own_messages_.get();
  }
  if (!services_.AskPassword) {
    services_.AskPassword = [this](const std::string& caption, const std::string& prompt) {
      return AskPassword(this, caption, prompt);
    };
  }
  if (services_.Drag != nullptr) {
    drag_ = services_.Drag;
  } else {
    own_drag_ = std::make_unique<TQDragExecutor>();
    drag_ = own_drag_.get();
  }

  engine_ = std::make_unique<TQtTesserMGR>(TMgrFlavour::Desktop, services_.Engine);
  // The progress handler lets events run, also when the engine was given a person of its own.
  InstallQtMessagePump();
  // The engine's callbacks capture this, so the engine must not call them once the window is gone;
  // the destructor destroys the engine while the window still exists.
  engine_->OnPassword = [this](TTesserCrypto&, const std::string& file_name, std::string& password,
                               bool& try_again) { PasswordWanted(file_name, password, try_again); };
  engine_->OnProgress = [this](TTesserCrypto&) { ProgressChanged(); };
  file_set_ = std::make_unique<TDesktopFileSet>(*engine_);
  file_set_->WorkFolder = dirs_.WorkDir;

  setObjectName(QStringLiteral("TesserForm"));
  BuildControls();
  BuildMenus();
  BuildViewer();

  TWTimer = new QTimer(this);
  TWTimer->setObjectName(QStringLiteral("TWTimer"));
  // A timeout of 5 with the default Minute gives 5 * 60000 = 300000 ms; zero or a negative value
  // gives 0. The value is only stored here, and the timer gets no interval yet.
  inactivity_ms_ = settings_.Timeout > 0 ? settings_.Timeout * static_cast<int>(services_.Minute.count()) : 0;
  connect(TWTimer, &QTimer::timeout, this, [this] {
    Logoff();
    Collapse();
  });
  ShredTimer = new QTimer(this);
  ShredTimer->setObjectName(QStringLiteral("ShredTimer"));
  connect(ShredTimer, &QTimer::timeout, this, [this] { ShredTick(); });
  // With zero or less the timer is never started here, so it causes no sweeps. A value of 30 with
  // the default Second ticks every 30000 ms, again and again, as the timer is not single-shot.
  if (settings_.ShredTimeout > 0) {
    ShredTimer->setInterval(settings_.ShredTimeout * static_cast<int>(services_.Second.count()));
    ShredTimer->start();
  }

  setWindowTitle(QString::fromStdString(forms_.Main));
  StatusPanels[0]->setText(QString::fromStdString(app_.NoCurrentUser));
  Collapse();
}

// Users go before what they use: the viewer before the tree that holds its nodes, which QWidget
// deletes later with the other children, and the file set before the engine it was built on. A
// window that was closed first comes to CloseDown a second time here, so CloseDown must stand
// repeated calls.
TTesserForm::~TTesserForm() {
  CloseDown();
  viewer_.reset();
  progress_.reset();
  file_set_.reset();
  engine_.reset();
}

void TTesserForm::BuildControls() {
  TesserDrop = new QFrame(this);
  TesserDrop->setObjectName(QStringLiteral("TesserDrop"));
  TesserDrop->setGeometry(0, 0, kWidth, kCollapsedHeight);
  TesserDrop->setToolTip(
      QStringLiteral("'Drop Zone' - Drag and drop files or folders here to add to viewer"));
  TesserDrop->setAcceptDrops(true);
  TesserDrop->installEventFilter(this);
  TesserImage = new QLabel(TesserDrop);
  TesserImage->setObjectName(QStringLiteral("TesserImage"));
  TesserImage->setPixmap(DropZonePicture());
  TesserImage->setGeometry(0, 0, kWidth, kCollapsedHeight);
  // The picture covers the whole drop zone; letting the mouse through makes TesserDrop the widget
  // that gets the double click eventFilter looks for.
  TesserImage->setAttribute(Qt::WA_TransparentForMouseEvents);

  ExpandPanel = new QWidget(this);
  ExpandPanel->setObjectName(QStringLiteral("ExpandPanel"));
  FileView = new TMSTreeView(ExpandPanel);
  FileView->setObjectName(QStringLiteral("FileView"));
  FileView->setToolTip(QStringLiteral(
      "'File Viewer' - Displays the files and folders that are currently part of this TesserMail session"));
  FileView->SetMultiSelect(true);
  FileView->SetRightClickSelect(true);
  FileView->setHeaderHidden(true);
  FileView->setAcceptDrops(true);
  FileView->viewport()->setAcceptDrops(true);
  // A scroll area's mouse and drop events arrive at its viewport, so the filter sits there and
  // eventFilter compares with the viewport, not with FileView.
  FileView->viewport()->installEventFilter(this);

  UIPanel = new QFrame(ExpandPanel);
  UIPanel->setObjectName(QStringLiteral("UIPanel"));
  UILabel = new QLabel(UIPanel);
  UILabel->setObjectName(QStringLiteral("UILabel"));
  BuildingAnimation = new QProgressBar(UIPanel);
  BuildingAnimation->setObjectName(QStringLiteral("BuildingAnimation"));
  BuildingAnimation->setRange(0, 0);  // runs without an end: the search for files
  BuildingAnimation->setTextVisible(false);
  UIPanel->hide();

  ArchiveButton = MakeButton(ExpandPanel, "&Archive", "ArchiveButton");
  ExtractButton = MakeButton(ExpandPanel, "&Extract", "ExtractButton");
  ShredButton = MakeButton(ExpandPanel, "&Shred", "ShredButton");
  SignButton = MakeButton(ExpandPanel, "Sig&n", "SignButton");
  FTPButton = MakeButton(ExpandPanel, "&FTP", "FTPButton");
  HelpButton = MakeButton(ExpandPanel, "&Help", "HelpButton");
  CancelButton = MakeButton(ExpandPanel, "&Cancel", "CancelButton");
  SignButton->hide();
  FTPButton->hide();

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);
  StatusBar->installEventFilter(this);
  const int widths[2] = {kStatusPanel0Width, kStatusPanel1Width};
  for (int i = 0; i < 2; ++i) {
    StatusPanels[i] = new QLabel(StatusBar);
    StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    StatusPanels[i]->setFixedWidth(widths[i]);
    StatusPanels[i]->installEventFilter(this);
    StatusBar->addWidget(StatusPanels[i]);
  }

  // The menus do not exist yet at this point. The lambdas capture this and read the menu pointers
  // only when clicked, after BuildMenus has set them.
  connect(ArchiveButton, &QPushButton::clicked, this, [this] { ShowPopup(*ArchiveButton, *ArchivePopUp); });
  connect(FTPButton, &QPushButton::clicked, this, [this] { ShowPopup(*FTPButton, *FTPPopUp); });
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowPopup(*HelpButton, *HelpPopup); });
  connect(ExtractButton, &QPushButton::clicked, this, [this] { ExtractDialog({}, false); });
  connect(ShredButton, &QPushButton::clicked, this, [this] { ShredDialog({}, false); });
  connect(SignButton, &QPushButton::clicked, this, [this] { SignDialog({}, false); });
  connect(CancelButton, &QPushButton::clicked, this, [this] {
    ClearViewer();
    Collapse();
  });
}

void TTesserForm::BuildMenus() {
  FileViewPopUp = MakeMenu(this, "FileViewPopUp",
                           {"Open", "Close", "-", "TesserMail archive", "WinZip archive", "Extract", "Shred",
                            "Sign", "-", "Remove from viewer", "Clear viewer", "-", "Add Files to Viewer"});
  DropPopUp =
      MakeMenu(this, "DropPopUp",
               {"Expand Viewer", "Collapse Viewer", "-", "Add Files to Viewer", "-", "Help", "-", "E&xit"});
  ArchivePopUp = MakeMenu(this, "ArchivePopUp",
                          {"Store as encrypted TesserMail archive", "Store as standard Zip archive", "-",
                           "Store at secure FTP archive site"});
  HelpPopup = MakeMenu(this, "HelpPopup", {"Contents and Index", "Overview", "-", "&About"});
  FTPPopUp = MakeMenu(this, "FTPPopUp", {"&New Account", "Remove Account", "-", "Connect"});

  // Items are found by their exact caption, ampersand included, and the result is used without a
  // null check. A caption changed in a list above must therefore be changed in each lookup too.
  Item(*FileViewPopUp, "Close")->setVisible(false);
  // The separator has no caption to look up, so it is taken by position: two store items at 0 and
  // 1, then the separator at 2. It is hidden along with the FTP item below it.
  ArchivePopUp->actions().at(2)->setVisible(false);
  Item(*ArchivePopUp, "Store at secure FTP archive site")->setVisible(false);
  Item(*HelpPopup, "Overview")->setVisible(false);
  // These three items open submenus, still empty here, instead of running a command, so none of
  // them is connected below.
  Item(*ArchivePopUp, "Store at secure FTP archive site")->setMenu(new QMenu(ArchivePopUp));
  Item(*FTPPopUp, "Remove Account")->setMenu(new QMenu(FTPPopUp));
  Item(*FTPPopUp, "Connect")->setMenu(new QMenu(FTPPopUp));

  const auto on = [this](QMenu* menu, const char* caption, auto call) {
    connect(Item(*menu, QString::fromUtf8(caption)), &QAction::triggered, this, call);
  };
  on(FileViewPopUp, "TesserMail archive", [this] { EncryptDialog({}, false); });
  on(FileViewPopUp, "WinZip archive", [this] { ZipDialog(); });
  on(FileViewPopUp, "Extract", [this] { ExtractDialog({}, false); });
  on(FileViewPopUp, "Shred", [this] { ShredDialog({}, false); });
  on(FileViewPopUp, "Sign", [this] { SignDialog({}, false); });
  on(FileViewPopUp, "Open", [this] { viewer_->DoubleClick(); });
  on(FileViewPopUp, "Close", [this] { viewer_->CloseFTPSite(); });
  on(FileViewPopUp, "Remove from viewer", [this] { viewer_->RemoveFromViewer(false); });
  on(FileViewPopUp, "Clear viewer", [this] { ClearViewer(); });
  on(FileViewPopUp, "Add Files to Viewer", [this] { AddFilesFromDialog(); });
  on(DropPopUp, "Expand Viewer", [this] { Expand(); });
  on(DropPopUp, "Collapse Viewer", [this] { Collapse(); });
  on(DropPopUp, "Add Files to Viewer", [this] { AddFilesFromDialog(); });
  on(DropPopUp, "Help", [this] { ShowHelp(); });
  // The collapsed window has no other way out where the window manager draws no frame.
  on(DropPopUp, "E&xit", [this] { close(); });
  on(ArchivePopUp, "Store as encrypted TesserMail archive", [this] { EncryptDialog({}, false); });
  on(ArchivePopUp, "Store as standard Zip archive", [this] { ZipDialog(); });
  on(FTPPopUp, "&New Account", [this] { NewFTPAccount(); });
  on(HelpPopup, "Contents and Index", [this] { ShowHelp(); });
  on(HelpPopup, "Overview", [this] { ShowHelp(); });
  on(HelpPopup, "&About", [this] { ShowAbout(); });

  TesserDrop->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(TesserDrop, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { DropPopUp->popup(TesserDrop->mapToGlobal(at)); });
  FileView->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scroll area the requested position is in viewport coordinates, hence the mapping through
  // the viewport.
  connect(FileView, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { FileViewPopUp->popup(FileView->viewport()->mapToGlobal(at)); });
}

QAction* TTesserForm::Item(QMenu& menu, const QString& caption) {
  for (QAction* action : menu.actions())
    if (action->text() == caption) return action;
  return nullptr;
}

QPoint TTesserForm::PopupPosition(const QPushButton& button) const {
  // With the window at (100, 200), the panel at y 80 and the Archive button at (284, 4), 25 high,
  // the menu opens at x = 284 + 100 + 3 = 387 and y = 80 + 200 + 4 + 25 + 23 = 332.
  return {button.x() + x() + 3, ExpandPanel->y() + y() + button.y() + button.height() + 23};
}

void TTesserForm::ShowPopup(QPushButton& button, QMenu& menu) {
  RestartInactivityTimer();
  menu.popup(PopupPosition(button));
}

void TTesserForm::SetHeight(int height) {
  // expanded_ must already hold the new state when this is called, since it selects the limits.
  // Expanded, the width stays fixed and the height may not go below 80 + 22 + 50 = 152; collapsed,
  // both are fixed and the height argument cannot change that.
  if (expanded_) {
    setMinimumSize(kWidth, kCollapsedHeight + kStatusHeight + 2 * kButtonHeight);
    setMaximumSize(kWidth, QWIDGETSIZE_MAX);
  } else {
    setFixedSize(kWidth, kCollapsedHeight);
  }
  resize(kWidth, height);
  // Called directly because resize sends no immediate resize event when the size is unchanged or
  // the window is still hidden.
  LayOut(height);
}

void TTesserForm::LayOut(int height) {
  const int panel_height = height - kCollapsedHeight - kStatusHeight;
  // At the collapsed height this is 80 - 80 - 22 = -22, and the controls keep the geometry they
  // had.
  if (panel_height <= 0) return;
  ExpandPanel->setGeometry(0, kCollapsedHeight, kWidth, panel_height);
  const int column = kWidth - kButtonWidth - kGap;
  FileView->setGeometry(kGap, kGap, column - 2 * kGap, panel_height - 2 * kGap);
  // The busy panel shares the viewer's bottom edge and, when shown, covers its lowest 44 pixels.
  UIPanel->setGeometry(kGap, panel_height - kGap - 44, column - 2 * kGap, 44);
  UILabel->setGeometry(6, 2, column - 2 * kGap - 12, 18);
  BuildingAnimation->setGeometry(6, 22, column - 2 * kGap - 12, 16);
  int top = kGap;
  for (QPushButton* button :
       {ArchiveButton, ExtractButton, ShredButton, SignButton, FTPButton, HelpButton, CancelButton}) {
    button->move(column, top);
    // A hidden button is moved but takes no slot: with Sign and FTP hidden, Archive, Extract,
    // Shred, Help and Cancel stand at 4, 33, 62, 91 and 120. isHidden is asked rather than
    // isVisible, which would be false for all of them while the window itself is not shown.
    if (!button->isHidden()) top += kButtonHeight + kGap;
  }
  StatusBar->setGeometry(0, height - kStatusHeight, kWidth, kStatusHeight);
}

void TTesserForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut(height());
  // Only a size the window has while expanded is the expanded height.
  if (expanded_) settings_.ExpandHeight = height();
}

bool TTesserForm::eventFilter(QObject* watched, QEvent* event) {
  // The filter is installed on TesserDrop before FileView and StatusBar are made, so events can
  // come in while these are still null.
  if (FileView == nullptr || StatusBar == nullptr)
    return QWidget::eventFilter(watched, event);  // still building
  // Drops are tried first and for every watched widget; only the viewport can start a drag. A true
  // result ends the event here, and the widget never sees it.
  if (DropEvent(watched, event)) return true;
  if (watched == FileView->viewport() && DragStartEvent(event)) return true;
  if (watched == TesserDrop && event->type() == QEvent::MouseButtonDblClick) {
    expanded_ ? Collapse() : static_cast<void>(Expand());
    return true;
  }
  // A press on the status bar counts as use of the program; the event is still passed on.
  if ((watched == StatusBar || watched == StatusPanels[0] || watched == StatusPanels[1]) &&
      event->type() == QEvent::MouseButtonPress)
    RestartInactivityTimer();
  return QWidget::eventFilter(watched, event);
}

void TTesserForm::closeEvent(QCloseEvent* event) {
  CloseDown();
  event->accept();
}

}  // namespace tesser
