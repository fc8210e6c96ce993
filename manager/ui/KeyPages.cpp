/*
 * Builds the key-handling widgets, puts them into pages the window already owns and routes clicks
 * to them. Nearly everything happens in the constructor, which needs the window's pages, menus and
 * tool buttons to exist beforehand. A click on a list command passes through a small handler,
 * which checks the page on show before it loads a list or makes a key. The widgets share one
 * engine, one session record and one choice of file dialogs. Last, the engine's session callbacks
 * are wrapped so that a change of session also clears the lists.
 */
#include "manager/ui/KeyPages.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "manager/ui/CertRequestForm.h"
#include "manager/ui/CreateKeys.h"
#include "manager/ui/KeyFileDialogs.h"
#include "manager/ui/KeyManager.h"
#include "manager/ui/KeyTools.h"
#include "manager/ui/KeysPage.h"
#include "manager/ui/RecipPage.h"
#include "manager/ui/RemoteFileSync.h"
#include "manager/ui/ToolsPage.h"

namespace tesser {
namespace {

using C = TMgrCommand;

// The menu item with the caption, or nullptr.
QAction* MenuItem(QMainWindow& window, const char* caption) {
  // The search goes one level below the menu bar and takes the first match. Captions are compared
  // whole, ampersand included, so "Show &Shared keys" and "Show &Shared" are different items. The
  // connecting code skips nullptr, so a caption changed in the menu alone leaves its command
  // without a handler and without an error.
  for (QAction* menu : window.menuBar()->actions()) {
    if (!menu->menu()) continue;
    for (QAction* item : menu->menu()->actions())
      if (item->text() == caption) return item;
  }
  return nullptr;
}

// The widget as the whole of the page.
void Place(QWidget& page, QWidget* widget) {
  // An existing layout is reused, because a QWidget takes only one. Adding the widget makes it a
  // child of the page, which then deletes it.
  QLayout* layout = page.layout();
  if (!layout) {
    layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  layout->addWidget(widget);
}

}  // namespace

TKeyPages::TKeyPages(TKeyManager& window, TTesserMGR& engine, TSessionRecord& session,
                     IKeyFileDialogs* dialogs)
    : QObject(&window), engine_(engine), session_(session), dialogs_(dialogs, &window) {
  Keys = new TKeysPage(engine, session, &*dialogs_);
  Recipients = new TRecipPage(engine, session, &*dialogs_);
  Sync = new TRemoteFileSyncPage(engine, session, &*dialogs_);
  Tools = new TKeyTools(engine, session, &*dialogs_);
  Place(*window.PageByName.at("KeysPage"), Keys);
  Place(*window.PageByName.at("RecipPage"), Recipients);
  Place(*window.PageByName.at("RemoteFileSync"), Sync);
  // The tools page is the window's; the key items join its column of tools.
  if (window.ToolsPage) {
    window.ToolsPage->AddTool(Tools);
  } else {
    Place(*window.PageByName.at("ToolsPage"), Tools);
  }
  CertRequestForm = new TCertRequestForm(&window);
  CreateKeys = new TCreateKeys(&window);
  // Comes after the form, because it asks through it. The keys page is handed only a callback and
  // needs no knowledge of the form.
  requester_ = std::make_unique<TCertRequester>(engine, session, CertRequestAsk(*CertRequestForm));
  Keys->SetRequestCertificate([this](TKeyRecord& own_key) { requester_->ReqCertClick(own_key); });

  const auto on = [&](QAction* action, auto handler) {
    if (action) connect(action, &QAction::triggered, this, handler);
  };
  const auto on_button = [&](C command, auto handler) {
    if (QToolButton* button = window.Button(command)) connect(button, &QToolButton::clicked, this, handler);
  };
  // The window shows the page first (unless the logon was cancelled); the lists load after.
  QWidget* keys_page = window.PageByName.at("KeysPage");
  QWidget* recipients_page = window.PageByName.at("RecipPage");
  // Slots run in the order of connection, so the window's own page switch must have been connected
  // before this object is made. The test then finds the new page on show, or the old one when the
  // switch did not happen, and in that case no list is loaded.
  const auto shown = [&window](QWidget* page) { return window.Pages->currentWidget() == page; };
  const auto show_keys = [this, shown, keys_page](bool shared) {
    return [this, shown, keys_page, shared] {
      if (shown(keys_page)) Keys->ShowKeys(shared);
    };
  };
  const auto show_recipients = [this, shown, recipients_page](bool shared) {
    return [this, shown, recipients_page, shared] {
      if (shown(recipients_page)) Recipients->ShowRecipients(shared);
    };
  };
  on_button(C::UserKeysButton, show_keys(false));
  on_button(C::PeopleButton, show_recipients(false));
  on(MenuItem(window, "Show &Personal Keys"), show_keys(false));
  on(MenuItem(window, "Show &Shared keys"), show_keys(true));
  QToolButton* keys_button = window.Button(C::UserKeysButton);
  // click() returns after its handlers have run, so the page is switched and the personal list
  // loaded before the key is made, for a shared key as well. A disabled button does nothing on
  // click(), and the page test then decides.
  const auto new_key = [this, keys_button, shown, keys_page](bool shared) {
    return [this, keys_button, shown, keys_page, shared] {
      if (keys_button) keys_button->click();
      if (shown(keys_page)) Keys->NewPrivateKeyClick(shared);
    };
  };
  on(window.Action(C::NewPrivateKeyItem), new_key(false));
  on(window.Action(C::NewSharedKeyItem), new_key(true));
  on(MenuItem(window, "Load Keys From File"), [this] { LoadKeysFromFile1Click(); });
  QAction* export_public = MenuItem(window, "&Export Public Key");
  Keys->SetExportAction(export_public);
  on(export_public, [this] { Keys->ExportPublicKeyClick(); });
  on(MenuItem(window, "Show &Personal"), show_recipients(false));
  on(MenuItem(window, "Show &Shared"), show_recipients(true));
  on(MenuItem(window, "&Import Recipient Keys"), [this] { Recipients->LoadRecipientFileClick(); });
  QAction* export_recipient = MenuItem(window, "&Export Recipient Key");
  Recipients->SetExportAction(export_recipient);
  on(export_recipient, [this] { Recipients->ExportRecipientKeyClick(); });
  Recipients->SetRoutingAction(window.Action(C::AddRoutingControlItem));
  on(window.Action(C::AddRoutingControlItem), [this] { Recipients->AddRoutingControlClick(); });
  // The previous version's imports show the tools page first.
  QToolButton* tools_button = window.Button(C::ToolsButton);
  on(MenuItem(window, "2.1x &Recipients"), [this, tools_button] {
    if (tools_button) tools_button->click();
    Tools->ImportOldBookClick();
  });
  on(MenuItem(window, "2.1x &Keys"), [this, tools_button] {
    if (tools_button) tools_button->click();
    Tools->ImportOldKeysClick();
  });
  on(window.Action(C::SynchronizeItem), [this] { Sync->SyncDatabases1Click(); });
  connect(Keys->SendTF, &QPushButton::clicked, this, [this] { StartKeyDistribution(engine_); });

  // Logging on or off empties both pages.
  const auto clear = [this] {
    Keys->Clearkeys();
    Recipients->ClearRecipients();
  };
  // The callback already set is copied and runs first, so its owner still hears of the session; it
  // may be empty, hence the test. Assigning without the copy would cut the earlier handler off.
  auto opened = engine.OnOpenSession;
  engine.OnOpenSession = [opened, clear](TTesserCrypto& sender) {
    if (opened) opened(sender);
    clear();
  };
  auto closed = engine.OnCloseSession;
  engine.OnCloseSession = [closed, clear](TTesserCrypto& sender) {
    if (closed) closed(sender);
    clear();
  };
}

// The window frees its engine before its children, so nothing here may reach the engine.
TKeyPages::~TKeyPages() = default;

void TKeyPages::LoadKeysFromFile1Click() { CreateKeys->LoadKeysFromFile(engine_, session_, *dialogs_); }

}  // namespace tesser
