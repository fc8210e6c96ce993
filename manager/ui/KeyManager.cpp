/*
 * Builds the manager's main window and keeps it in step with the logon. The constructor makes the
 * page containers, header buttons, menus and status bar first, because the engine callbacks that
 * run during Start write to them. Afterwards navigation goes through ShowPage, which opens the
 * session, lets the target page load itself and only then turns the stack. Logon, logoff and a
 * change of view all end in ApplyGating, which works out again what is enabled and shown.
 * Uninstall mode runs without engine, header or menus.
 */
#include "manager/ui/KeyManager.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "manager/ui/EmailSoftware.h"
#include "manager/ui/KeyPages.h"
#include "manager/ui/LocalPage.h"
#include "manager/ui/OutlookExtensionsBox.h"
#include "manager/ui/PageIcons.h"
#include "manager/ui/PolicyPage.h"
#include "manager/ui/SystemPage.h"
#include "manager/ui/ToolsPage.h"
#include "manager/ui/TrustPage.h"
#include "manager/ui/UninstallPage.h"
#include "manager/ui/UserPage.h"
#include "platform/CommandRunner.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"

namespace tesser {
namespace {

using C = TMgrCommand;

// The settings section that closeEvent writes and Start reads; the key names in the two must stay
// the same or the window's place is lost.
constexpr char kWindowSection[] = "TWGR";

// The page names in their stack order.
constexpr const char* kPageNames[] = {"LoadPage",      "KeysPage",  "RecipPage",      "UserPage",
                                      "PolicyPage",    "TrustPage", "SystPage",       "LocalPage",
                                      "EmailSoftware", "ToolsPage", "RemoteFileSync", "Uninstall"};

// The start page's picture: our own, drawn here.
QPixmap StartPicture() {
  QPixmap picture(360, 200);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, 0, 200);
  gradient.setColorAt(0, QColor(0x1d, 0x3f, 0x6e));
  gradient.setColorAt(1, QColor(0x0b, 0x1a, 0x30));
  painter.fillRect(picture.rect(), gradient);
  painter.setPen(QColor(0xe8, 0xc5, 0x47));
  painter.setBrush(Qt::NoBrush);
  // Four concentric squares, each set in by 6 on every side: the first is 60 wide at (150, 40),
  // the last 24 wide at (168, 58).
  for (int i = 0; i < 4; ++i) painter.drawRect(150 + i * 6, 40 + i * 6, 60 - i * 12, 60 - i * 12);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPointSize(18);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(0, 120, 360, 40), Qt::AlignCenter, QString::fromUtf8(kManagerTitle));
  return picture;
}

}  // namespace

TKeyManager::TKeyManager(const QStringList& arguments, TEngineServices services, QWidget* parent)
    : QMainWindow(parent) {
  setWindowTitle(QString::fromUtf8(kManagerTitle));
  gating_ = DesignedGating();
  // The order matters: BuildHeader puts Pages into the central layout, so the stack must exist by
  // then, and the status panels must exist before Start opens a session, whose callback fills
  // them.
  BuildPages();
  BuildHeader();
  BuildMenus();
  BuildStatusBar();
  const QString mode = arguments.isEmpty() ? QString() : arguments.first();
  if (mode == "UNI" || mode == "DIS") {
    // The uninstall makes its own engine: no logon here.
    uninstall_mode_ = true;
    Header->hide();
    menuBar()->clear();
    menuBar()->hide();
    // The services are moved either into this page or into Start, never both, which is why this
    // branch has to return.
    UninstallPage = new TUninstallPage(std::move(services));
    auto* uninstall = new QVBoxLayout(PageByName.at("Uninstall"));
    uninstall->setContentsMargins(0, 0, 0, 0);
    uninstall->addWidget(UninstallPage);
    UninstallPage->OnEnd = [this] {
      hide();
      QCoreApplication::quit();
    };
    UninstallType = UninstallPage->UninstallType;
    // "UNI" ticks the choice with id 1 in advance; "DIS" leaves the choice as the page set it up.
    if (mode == "UNI") UninstallType->button(1)->setChecked(true);
    Pages->setCurrentWidget(PageByName.at("Uninstall"));
    return;
  }
  Start(std::move(services));
}

TKeyManager::~TKeyManager() = default;

void TKeyManager::BuildPages() {
  Pages = new QStackedWidget(this);
  // The containers start out empty and get their layouts later, once it is known whether this is a
  // normal or an uninstall run. PageByName is read with at(), which throws on an unknown name, so
  // each page name used elsewhere in this window must be in kPageNames.
  for (const char* name : kPageNames) {
    auto* page = new QWidget(Pages);
    page->setObjectName(name);
    Pages->addWidget(page);
    PageByName[name] = page;
  }
  auto* load = new QVBoxLayout(PageByName.at("LoadPage"));
  auto* picture = new QLabel;
  picture->setPixmap(StartPicture());
  picture->setAlignment(Qt::AlignCenter);
  load->addWidget(picture);

}

void TKeyManager::BuildHeader() {
  Header = new QWidget;
  auto* row = new QHBoxLayout(Header);
  row->setContentsMargins(4, 4, 4, 4);
  const struct {
    TMgrCommand command;
    const char* name;
    const char* hint;
    const char* page;
  } buttons[] = {{C::UserKeysButton, "UserKeys", "Private Keys", "KeysPage"},
                 {C::PeopleButton, "people", "Recipients", "RecipPage"},
                 {C::EmailsoftButton, "Emailsoft", "Software", "EmailSoftware"},
                 {C::ToolsButton, "ToolsButton", "Tools", "ToolsPage"},
                 {C::TrustButton, "TrustButton", "Trust Data", "TrustPage"},
                 {C::ViewPoliciesButton, "ViewPolicies", "Policies", "PolicyPage"},
                 {C::UserButton, "UserButton", "Users", "UserPage"},
                 {C::SystFilesButton, "SystFiles", "System", "SystPage"},
                 {C::ProxyButton, "Proxy", "Communication", "LocalPage"}};
  for (const auto& b : buttons) {
    auto* button = new QToolButton;
    button->setObjectName(b.name);
    button->setFixedSize(40, 40);
    // The page's picture, its name as the tooltip and as the text read out.
    button->setToolTip(b.hint);
    button->setText(b.hint);
    button->setIcon(PageIcon(b.command));
    button->setIconSize(QSize(28, 28));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setCheckable(true);
    button->setAutoRaise(false);
    // Copied out of b because the table is a local array that is gone when the button is clicked.
    // The page name is a string literal, so its pointer stays valid.
    const char* page = b.page;
    const TMgrCommand command = b.command;
    connect(button, &QToolButton::clicked, this, [this, page, command] { ShowPage(page, command); });
    row->addWidget(button);
    buttons_[b.command] = button;
  }
  row->addStretch();
  auto* central = new QWidget;
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(Header);
  // The stretch of 1 gives all spare height to the pages; the header keeps its own.
  column->addWidget(Pages, 1);
  setCentralWidget(central);
}

void TKeyManager::BuildMenus() {
  QMenuBar* bar = menuBar();
  // Menus are stored by command so that ApplyGating can reach them.
  const auto menu = [&](TMgrCommand command, const char* caption) {
    QMenu* m = bar->addMenu(caption);
    menus_[command] = m;
    return m;
  };
  // An item without a command is not entered in actions_, so ApplyGating passes over it and it
  // keeps the state set here or by whoever changes it later.
  const auto item = [&](QMenu* m, std::optional<TMgrCommand> command, const char* caption) {
    QAction* action = m->addAction(caption);
    if (command) actions_[*command] = action;
    return action;
  };

  QMenu* file = menu(C::FileMenu, "&File");
  connect(item(file, C::UserSettingsItem, "&User Settings"), &QAction::triggered, this,
          [this] { ShowPage("UserPage", C::UserButton); });
  Logoff1 = item(file, C::LogOffItem, kLogOffCaption);
  connect(Logoff1, &QAction::triggered, this, [this] { Logoff1Click(); });
  // Goes through close() rather than quitting directly, so that closeEvent stores the window's
  // place first.
  connect(item(file, C::ExitItem, "E&xit and Log Off"), &QAction::triggered, this, [this] { close(); });

  QMenu* keys = menu(C::PrivateKeysMenu, "&Private Keys");
  connect(item(keys, std::nullopt, "Show &Personal Keys"), &QAction::triggered, this,
          [this] { ShowPage("KeysPage", C::UserKeysButton); });
  connect(item(keys, std::nullopt, "Show &Shared keys"), &QAction::triggered, this,
          [this] { ShowPage("KeysPage", C::UserKeysButton); });
  item(keys, C::NewPrivateKeyItem, "New Private Key");
  item(keys, C::NewSharedKeyItem, "New Shared Key");
  item(keys, std::nullopt, "Load Keys From File");
  // Stays disabled through logon and view changes, since an item without a command is not gated.
  item(keys, std::nullopt, "&Export Public Key")->setEnabled(false);

  QMenu* recipients = menu(C::RecipientsMenu, "&Recipients");
  connect(item(recipients, std::nullopt, "Show &Personal"), &QAction::triggered, this,
          [this] { ShowPage("RecipPage", C::PeopleButton); });
  connect(item(recipients, std::nullopt, "Show &Shared"), &QAction::triggered, this,
          [this] { ShowPage("RecipPage", C::PeopleButton); });
  item(recipients, std::nullopt, "&Import Recipient Keys");
  item(recipients, std::nullopt, "&Export Recipient Key")->setEnabled(false);
  item(recipients, C::AddRoutingControlItem, "Add Routing Control");

  QMenu* tools = menu(C::ToolsMenu, "&Tools");
  item(tools, std::nullopt, "2.1x &Recipients");
  item(tools, std::nullopt, "2.1x &Keys");
  connect(item(tools, std::nullopt, "&Communication Logs"), &QAction::triggered, this,
          [this] { ShowPage("ToolsPage", C::ToolsButton); });
  connect(item(tools, std::nullopt, "&Optimisation"), &QAction::triggered, this,
          [this] { ShowPage("ToolsPage", C::ToolsButton); });
  item(tools, C::ContentScannerItem, "Content &Scanner");

  QMenu* local = menu(C::LocalMenu, "&Local");
  connect(item(local, C::CommunicationItem, "&Commuication"), &QAction::triggered, this,
          [this] { ShowPage("LocalPage", C::ProxyButton); });
  connect(item(local, C::SoftwareItem, "&Software"), &QAction::triggered, this,
          [this] { ShowPage("EmailSoftware", C::EmailsoftButton); });

  QMenu* administration = menu(C::AdministrationMenu, "&Administration");
  connect(item(administration, C::PoliciesItem, "&Policies"), &QAction::triggered, this,
          [this] { ShowPage("PolicyPage", C::ViewPoliciesButton); });
  connect(item(administration, C::TrustDataItem, "&Trust Data"), &QAction::triggered, this,
          [this] { ShowPage("TrustPage", C::TrustButton); });

  QMenu* manager = menu(C::ManagerMenu, "&Manager");
  connect(item(manager, C::UsersItem, "&Users"), &QAction::triggered, this,
          [this] { ShowPage("UserPage", C::UserButton); });
  connect(item(manager, C::SystemItem, "System"), &QAction::triggered, this,
          [this] { ShowPage("SystPage", C::SystFilesButton); });
  // This page has no header button of its own, so the System button is lit for it.
  connect(item(manager, C::SynchronizeItem, "Synchronize"), &QAction::triggered, this,
          [this] { ShowPage("RemoteFileSync", C::SystFilesButton); });

  QMenu* view = menu(C::ViewMenu, "&View");
  connect(item(view, C::StandardItem, "&Standard"), &QAction::triggered, this, [this] { ApplyView(true); });
  connect(item(view, C::FullItem, "&Full"), &QAction::triggered, this, [this] { ApplyView(false); });

  QMenu* help = menu(C::HelpMenu, "&Help");
  connect(item(help, std::nullopt, "&About"), &QAction::triggered, this, [this] {
    QMessageBox::about(this, QString::fromUtf8(kManagerTitle), QString::fromUtf8(kManagerTitle));
  });
  connect(item(help, std::nullopt, "Product &Support"), &QAction::triggered, this,
          [this] { ProductSupportClick(); });
  QAction* contents = item(help, C::ContentsItem, "&Contents");
  contents->setShortcut(QKeySequence(Qt::Key_F1));
  connect(contents, &QAction::triggered, this, [this] { ContentsClick(); });
  // Run once before any logon, with logged_on_ still at its starting value and no engine, so the
  // menus begin in the state the model gives for level 0.
  ApplyGating();
}

void TKeyManager::BuildStatusBar() {
  // Panels 0 and 2 are fixed captions; panels 1 and 3 are the values that the session callbacks
  // fill in.
  const int widths[] = {65, 140, 65, 75};
  const char* texts[] = {"User Name", "", "User Level", ""};
  for (int i = 0; i < 4; ++i) {
    StatusPanels[i] = new QLabel(texts[i]);
    // At least the designed width; wider where the font needs it.
    StatusPanels[i]->setMinimumWidth(std::max(widths[i], StatusPanels[i]->sizeHint().width() + 8));
    statusBar()->addWidget(StatusPanels[i]);
  }
}

// The three lookups answer nullptr for a command that was not registered, and callers test for it.
// They must not add an entry for an unknown command, because ApplyGating dereferences every
// pointer in these maps.
QAction* TKeyManager::Action(TMgrCommand command) const {
  const auto found = actions_.find(command);
  return found == actions_.end() ? nullptr : found->second;
}

QMenu* TKeyManager::Menu(TMgrCommand command) const {
  const auto found = menus_.find(command);
  return found == menus_.end() ? nullptr : found->second;
}

QToolButton* TKeyManager::Button(TMgrCommand command) const {
  const auto found = buttons_.find(command);
  return found == buttons_.end() ? nullptr : found->second;
}

// Without an engine, as in uninstall mode, there is no Ui() to speak through, so Qt's own box is
// used.
void TKeyManager::Message(const char* text) {
  if (engine_) {
    engine_->Ui().MessageBox(text, kManagerTitle, TMsgButtons::OK);
  } else {
    QMessageBox::information(this, QString::fromUtf8(kManagerTitle), QString::fromUtf8(text));
  }
}

// The flag also stops closeEvent from storing the geometry of a start that was given up.
void TKeyManager::EndAtOnce() {
  // The start runs before the event loop: the program sees Ended() and never enters it.
  ended_ = true;
}

void TKeyManager::Start(TEngineServices services) {
  // Nothing shows during the logon: the program shows the window only once this has passed.
  engine_ = std::make_unique<TQtTesserMGR>(TMgrFlavour::Manager, std::move(services));
  // Set before OpenSession, so that the first logon already fills the status bar and opens the
  // gates.
  engine_->OnOpenSession = [this](TTesserCrypto&) { TWOnOpenSession(); };
  engine_->OnCloseSession = [this](TTesserCrypto&) { TWOnCloseSession(); };
  // Checked before the logon, because the rest of the start and several of the pages read this
  // file.
  if (engine_->SettingsFile.empty() || !std::filesystem::is_regular_file(engine_->SettingsFile)) {
    Message(kMissingSettingsText);
    EndAtOnce();
    return;
  }
  if (!engine_->OpenSession(session_)) {
    EndAtOnce();
    return;
  }
  // Only the low byte of UserLevel is the level: 0x0105 counts as 5, while 0x0100 counts as 0 and
  // ends the start here, although the logon itself succeeded.
  if ((engine_->UserLevel & 0xFF) == 0) {
    Message(kAutomaticAccountText);
    EndAtOnce();
    return;
  }
  const IniFile settings(engine_->SettingsFile);
  message_folder_ = settings.ReadString("WORKSTATION", "MSGFOLDER", "");
  // Read before the user page is made, which takes the view as a constructor argument.
  standard_view_ = settings.ReadBool(kWindowSection, "StandardView", true);
  int left = 5, top = 5, height = 480, width = 640;
  int state = 0;
  // closeEvent writes this flag together with the geometry. Until it is there, the defaults hold:
  // 640 by 480 at (5, 5).
  if (settings.ReadBool(kWindowSection, "Settings", false)) {
    left = settings.ReadInteger(kWindowSection, "Left", left);
    top = settings.ReadInteger(kWindowSection, "Top", top);
    height = settings.ReadInteger(kWindowSection, "Height", height);
    width = settings.ReadInteger(kWindowSection, "Width", width);
    state = settings.ReadInteger(kWindowSection, "Window", 0);
  }
  // A stored size no screen can hold is cut to something that shows.
  height = std::clamp(height, 100, 4000);
  // A stored width of 20 becomes 160, and one of 20000 becomes 8000.
  width = std::clamp(width, 160, 8000);
  setGeometry(left, top, width, height);
  // The states are those closeEvent stores: 1 minimised, 2 maximised, anything else normal. The
  // geometry is set first so that the window has a size to return to from either.
  if (state == 1) setWindowState(Qt::WindowMinimized);
  if (state == 2) setWindowState(Qt::WindowMaximized);
  UserPage = new TUserPage(*engine_, session_, standard_view_);
  auto* user_layout = new QVBoxLayout(PageByName.at("UserPage"));
  user_layout->setContentsMargins(0, 0, 0, 0);
  user_layout->addWidget(UserPage);
  // Controls inside a page are entered under a command as well, so that ApplyGating rules them
  // like the menus and buttons.
  page_controls_[C::AddUserButton] = UserPage->AddUser;
  page_controls_[C::DeleteUserButton] = UserPage->DelUser;
  page_controls_[C::SharedDbPanel] = UserPage->SharedDbPanel;
  PolicyPage = new TPolicyPage(*engine_, session_);
  TrustPage = new TTrustPage(*engine_, session_);
  LocalPage = new TLocalPage(engine_->SettingsFile, engine_->Ui());
  EmailSoftware = new TEmailSoftware(engine_->SettingsFile, engine_->Ui());
  ToolsPage = new TToolsPage(engine_->SettingsFile, engine_->Ui());
  ToolsPage->AddTool(new TOutlookExtensionsBox([this](const std::string& text) { Message(text.c_str()); }));
  SystemPage = new TSystemPage(*engine_);
  // These pages are made without a parent; the scroll area takes ownership of each in setWidget,
  // and the container's layout then takes the scroll area.
  const std::pair<const char*, QWidget*> settings_pages[] = {{"PolicyPage", PolicyPage},
                                                             {"TrustPage", TrustPage},
                                                             {"LocalPage", LocalPage},
                                                             {"EmailSoftware", EmailSoftware},
                                                             {"ToolsPage", ToolsPage},
                                                             {"SystPage", SystemPage}};
  for (const auto& [name, page] : settings_pages) {
    // The window may be made smaller than a page: the page scrolls.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(PageByName.at(name));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
  }
  page_controls_[C::AddPolicyButton] = PolicyPage->AddPolicy;
  page_controls_[C::OutgoingTrustEdit] = TrustPage->AuthOutToken;
  page_controls_[C::IncomingTrustEdit] = TrustPage->AuthInToken;
  // Gets the window itself, so it is made once the menus, the page containers and the engine all
  // exist.
  KeyPages = new TKeyPages(*this, *engine_, session_);
  Pages->setCurrentWidget(PageByName.at("LoadPage"));
  // The gating done during the logon ran before page_controls_ was filled, so it has to be done
  // again for the controls entered since.
  ApplyGating();
}

void TKeyManager::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The stored view is applied on the first show only; when the window is hidden and shown again,
  // the view chosen in the meantime stays.
  if (!view_applied_ && !uninstall_mode_ && standard_view_) ApplyView(true);
  view_applied_ = true;
}

void TKeyManager::closeEvent(QCloseEvent* event) {
  // Nothing is stored in uninstall mode, which has no engine, or after a start that was given up,
  // which never had a window worth remembering.
  if (engine_ && !ended_) {
    try {
      IniFile settings(engine_->SettingsFile);
      // geometry() leaves out the window frame, just as setGeometry in Start expects; storing the
      // outer frame instead would shift the window a little at each run.
      const QRect frame = geometry();
      settings.WriteBool(kWindowSection, "Settings", true);
      settings.WriteInteger(kWindowSection, "Left", frame.x());
      settings.WriteInteger(kWindowSection, "Top", frame.y());
      settings.WriteInteger(kWindowSection, "Height", frame.height());
      settings.WriteInteger(kWindowSection, "Width", frame.width());
      // Minimised is tested first, so a window that is both minimised and maximised is stored as
      // 1.
      const int state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
      settings.WriteInteger(kWindowSection, "Window", state);
    } catch (const std::exception&) {
      // A settings file that cannot be written must not keep the window open.
    }
  }
  event->accept();
}

void TKeyManager::ApplyGating() {
  // The state depends only on the logon flag, the level and the view, so this can be called at any
  // time and as often as needed. Without an engine the level counts as 0.
  gating_ = GatingModel(logged_on_, static_cast<std::uint8_t>(engine_ ? engine_->UserLevel & 0xFF : 0),
                        standard_view_);
  for (const auto& [command, action] : actions_) {
    action->setEnabled(gating_.State(command).enabled);
    action->setVisible(gating_.State(command).shown);
  }
  for (const auto& [command, menu] : menus_) {
    // The menu's action is the entry in the menu bar. Calling setVisible on the QMenu itself would
    // pop the menu up instead of showing its entry.
    menu->menuAction()->setEnabled(gating_.State(command).enabled);
    menu->menuAction()->setVisible(gating_.State(command).shown);
  }
  for (const auto& [command, button] : buttons_) {
    button->setEnabled(gating_.State(command).enabled);
    button->setVisible(gating_.State(command).shown);
  }
  for (const auto& [command, control] : page_controls_) {
    control->setEnabled(gating_.State(command).enabled);
    control->setVisible(gating_.State(command).shown);
  }
  // Replaces the fixed "Users" tooltip from BuildHeader, since this hint comes from the gating
  // model.
  if (QToolButton* users = Button(C::UserButton))
    users->setToolTip(QString::fromStdString(gating_.UserButtonHint()));
}

void TKeyManager::EnforceSecurity() { ApplyGating(); }

void TKeyManager::DisableAll() {
  // Clearing the flag is enough to close the gates: the engine may still hold the last user's
  // level, but the model is given the logon state beside it.
  logged_on_ = false;
  ApplyGating();
}

// Keeps one header button pressed at a time. A click on a checkable button has already toggled it,
// so it is checked again here; otherwise a second click on the current page's button would release
// it. A null button just clears the selection.
void TKeyManager::ClickButton(QToolButton* button) {
  if (SelectedButton && SelectedButton != button) SelectedButton->setChecked(false);
  if (button) button->setChecked(true);
  SelectedButton = button;
  // Each page change greys this item, whatever the gating allowed; it stays so until ApplyGating
  // or other code enables it again.
  if (QAction* routing = Action(C::AddRoutingControlItem)) routing->setEnabled(false);
}

void TKeyManager::ShowPage(const char* name, TMgrCommand button) {
  ClickButton(Button(button));
  // Opening the session comes before any page is loaded. When the logon is refused, the stack
  // stays on the page it had.
  if (!engine_ || !engine_->OpenSession(session_)) return;
  if (std::string_view(name) == "UserPage" && UserPage && !UserPage->ShowUsers()) return;
  const std::string_view page(name);
  // The user, policy and trust pages can refuse by returning false, which leaves the old page in
  // view; the loaders called further down have no such say. Page pointers are tested because they
  // are made only in Start.
  if (page == "PolicyPage" && PolicyPage && !PolicyPage->ViewPoliciesClick()) return;
  if (page == "TrustPage" && TrustPage && !TrustPage->MyTrustClick()) return;
  if (page == "LocalPage" && LocalPage) LocalPage->ProxyClick();
  if (page == "EmailSoftware" && EmailSoftware) EmailSoftware->EmailSoftClick();
  if (page == "ToolsPage" && ToolsPage) ToolsPage->ToolsButtonClick();
  if (page == "SystPage" && SystemPage) SystemPage->ShowSystem();
  // Turned last, so that the page appears with its data already loaded.
  Pages->setCurrentWidget(PageByName.at(name));
}

// Called by the engine from within OpenSession, which may be the one in Start, before the pages
// are made. For that reason it touches only the status bar and the gating.
void TKeyManager::TWOnOpenSession() {
  logged_on_ = true;
  StatusPanels[1]->setText(QString::fromStdString(engine_->User));
  // Shows the same low byte that the gating uses: 0x0103 reads "Level 3".
  StatusPanels[3]->setText("Level " + QString::number(engine_->UserLevel & 0xFF));
  EnforceSecurity();
}

void TKeyManager::TWOnCloseSession() {
  DisableAll();
  // Back to the start page, so that the last user's keys and settings do not stay in view after
  // the logoff.
  Pages->setCurrentWidget(PageByName.at("LoadPage"));
  StatusPanels[1]->setText("Logged Off");
  StatusPanels[3]->setText("");
}

void TKeyManager::Logoff1Click() {
  if (!engine_) return;
  // The tag tells which way the item works: -1 means logged off, so the click logs on; any other
  // value means it logs off. Tag and caption are always changed together.
  if (Logoff1Tag != -1) {
    engine_->CloseSession(session_);
    Logoff1Tag = -1;
    Logoff1->setText(kLogOnCaption);
    return;
  }
  // A user without a password must see the dialog too.
  session_.Password = kRaisePanel;
  // A refused or cancelled logon leaves tag and caption alone, so the next click tries again.
  if (engine_->OpenSession(session_)) {
    Logoff1Tag = 0;
    Logoff1->setText(kLogOffCaption);
  }
}

void TKeyManager::ApplyView(bool standard_view) {
  // Set before ApplyGating, which reads the member and not the argument. The user page is told
  // separately because it keeps a view of its own.
  standard_view_ = standard_view;
  if (UserPage) UserPage->SetStandardView(standard_view);
  ApplyGating();
}

void TKeyManager::ContentsClick() {
  // The help is looked for beside the settings file. In uninstall mode there is no engine to name
  // that file, so the path comes from SettingsFilePath().
  const std::filesystem::path folder =
      std::filesystem::path(engine_ ? engine_->SettingsFile : SettingsFilePath()).parent_path();
  const std::filesystem::path help = folder / "Help.Hlp";
  // No help file is shipped: a missing one is named rather than handed to an opener that fails unseen.
  if (std::filesystem::is_regular_file(help))
    DefaultCommandRunner().Open(help.string());
  else
    Message((kHelpMissingText + help.string()).c_str());
}

void TKeyManager::ProductSupportClick() {
  const std::filesystem::path folder =
      std::filesystem::path(engine_ ? engine_->SettingsFile : SettingsFilePath()).parent_path();
  const std::filesystem::path support = folder / "ProdSupp.Hlp";
  // A support file placed beside the settings takes precedence over the built-in text. The box for
  // that text offers OK and Cancel, but the answer is not used.
  if (std::filesystem::is_regular_file(support)) {
    DefaultCommandRunner().Open(support.string());
    return;
  }
  if (engine_) {
    engine_->Ui().MessageBox(kProductSupportText, kProductSupportTitle, TMsgButtons::OKCancel);
  } else {
    QMessageBox::information(this, QString::fromUtf8(kProductSupportTitle),
                             QString::fromUtf8(kProductSupportText), QMessageBox::Ok | QMessageBox::Cancel);
  }
}

}  // namespace tesser
