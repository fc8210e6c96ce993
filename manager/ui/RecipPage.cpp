/*
 * Shows recipients' keys as a tree beside a stack of three inner pages, and lets the user change,
 * store and delete them through the engine. Picking a node reads that key into recipient_, the one
 * record that display, editing, undo and saving share. Edits live in the controls until Update or
 * Save copies them into the record, so Cancel and Undo only repaint from it. shared_ decides which
 * table a selection is read from. Deleting, importing and saving a routing control end by loading
 * the personal list again.
 */
#include "manager/ui/RecipPage.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/KeyDB.h"
#include "manager/KeyFileImport.h"
#include "manager/RecipientNames.h"
#include "manager/RoutingControl.h"
#include "manager/ui/AliasEditor.h"
#include "manager/ui/KeyDetails.h"

namespace tesser {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// One rule's group: "Block" and "Filter", "Copy To" and "Route To".
QGroupBox* RuleGroup(const char* title, QCheckBox*& block, QCheckBox*& filter, QLineEdit*& copy_to,
                     QLineEdit*& route_to) {
  // The four controls go back through the reference parameters, which is how the page's own
  // pointers get set. The group owns them once its grid holds them.
  auto* group = new QGroupBox(title);
  auto* grid = new QGridLayout(group);
  block = new QCheckBox("Block");
  filter = new QCheckBox("Filter");
  copy_to = new QLineEdit;
  route_to = new QLineEdit;
  // The limit holds for text that ShowRule sets as well as for typing.
  copy_to->setMaxLength(static_cast<int>(TControlEntry::MaxAddressLength));
  route_to->setMaxLength(static_cast<int>(TControlEntry::MaxAddressLength));
  grid->addWidget(block, 0, 0);
  grid->addWidget(filter, 0, 1);
  grid->addWidget(new QLabel("Copy To"), 1, 0);
  grid->addWidget(copy_to, 1, 1);
  grid->addWidget(new QLabel("Route To"), 2, 0);
  grid->addWidget(route_to, 2, 1);
  return group;
}

// The reverse of ShowRule. The addresses are taken exactly as typed, and a ticked box becomes 1.
TControlEntry RuleOf(const QCheckBox& block, const QCheckBox& filter, const QLineEdit& copy_to,
                     const QLineEdit& route_to) {
  TControlEntry entry;
  entry.Block = block.isChecked() ? 1 : 0;
  entry.Filter = filter.isChecked() ? 1 : 0;
  entry.CopyTo = copy_to.text().toStdString();
  entry.RouteTo = route_to.text().toStdString();
  return entry;
}

// Any flag other than 0 ticks the box, so a stored 2 comes back from RuleOf as 1.
void ShowRule(const TControlEntry& entry, QCheckBox& block, QCheckBox& filter, QLineEdit& copy_to,
              QLineEdit& route_to) {
  block.setChecked(entry.Block != 0);
  filter.setChecked(entry.Filter != 0);
  copy_to.setText(Q(entry.CopyTo));
  route_to.setText(Q(entry.RouteTo));
  // Setting text leaves the cursor at the end, where a long address would show only its tail;
  // position 0 shows its beginning.
  copy_to.setCursorPosition(0);
  route_to.setCursorPosition(0);
}

}  // namespace

std::string DeleteKeyQuestion(const std::string& name) {
  return "Are you sure you want to delete the key " + name + "?";
}

// Builds every control first and connects the signals afterwards, so no handler can meet a pointer
// that is not yet set.
TRecipPage::TRecipPage(TTesserMGR& engine, TSessionRecord& session, IKeyFileDialogs* dialogs, QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      session_(session),
      dialogs_(dialogs, this),
      alias_editor_(std::make_unique<TAliasEditor>(this)),
      clock_([] { return Now(); }) {
  InitKeyRecord(recipient_);

  auto* row = new QHBoxLayout(this);
  QVBoxLayout* list_column = KeyListColumn(ListBanner, reciplist);
  // Stretch 2 here against 3 for the inner pages gives the list about two fifths of the width.
  row->addLayout(list_column, 2);

  // The inner pages scroll rather than make the window taller than its designed 480.
  Inner = new QStackedWidget;
  row->addWidget(Scrolling(Inner), 3);

  // QORKey: the key's details and options.
  QORKey = new QWidget;
  auto* key_column = new QVBoxLayout(QORKey);
  // The key's name on a line of its own: an address, a key reference and a group take room.
  key_column->addWidget(new QLabel("Recipient Key Reference"));
  Label1 = new QLabel;
  Label1->setStyleSheet("font-weight: bold");
  // With the width ignored, a long key reference is cut off rather than making the whole column
  // wider.
  Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  key_column->addWidget(Label1);
  auto* grid = new QGridLayout;
  RName = AddDetailRow(*grid, 0, "Name");
  RAliases = AddDetailRow(*grid, 1, "Aliases");
  RKeyRef = AddDetailRow(*grid, 2, "Key ID");
  RVersion = AddDetailRow(*grid, 3, "Version");
  RExpires = AddDetailRow(*grid, 4, "Expires");
  RCertNo = AddDetailRow(*grid, 5, "Signature");
  RCertAuth = AddDetailRow(*grid, 6, "Signed By");
  RCertType = AddDetailRow(*grid, 7, "Signature Type");
  grid->setColumnStretch(1, 1);
  key_column->addLayout(grid);
  auto* options = new QGroupBox("Options");
  auto* options_grid = new QGridLayout(options);
  REncrypt = new QCheckBox("Encrypt Messages");
  RShowSubject = new QCheckBox("IMAP Subject Support");
  RMultiRecip = new QCheckBox("Multi Recipient Supported");
  RDSASign = new QCheckBox("Use DSA Message Signing");
  RVerified = new QCheckBox("Verified");
  options_grid->addWidget(REncrypt, 0, 0);
  options_grid->addWidget(RShowSubject, 0, 1);
  options_grid->addWidget(RMultiRecip, 1, 0);
  options_grid->addWidget(RDSASign, 1, 1);
  options_grid->addWidget(RVerified, 2, 0);
  key_column->addWidget(options);
  auto* key_buttons = new QHBoxLayout;
  Change = new QPushButton("Options");
  UpdateBtn = new QPushButton("&Update");
  AbortBtn = new QPushButton("Cancel");
  DeleteRecip = new QPushButton("Delete");
  for (QPushButton* button : {Change, UpdateBtn, AbortBtn, DeleteRecip}) key_buttons->addWidget(button);
  key_buttons->addStretch();
  key_column->addLayout(key_buttons);
  Notes = new QPlainTextEdit;
  Notes->setReadOnly(true);
  Notes->setMaximumHeight(60);
  key_column->addWidget(Notes);
  key_column->addStretch();
  Inner->addWidget(QORKey);

  // CTLKey: a routing control.
  CTLKey = new QWidget;
  auto* control_column = new QVBoxLayout(CTLKey);
  auto* control_grid = new QGridLayout;
  RCTL_Name = new QLineEdit;
  RCTL_Name->setMaxLength(static_cast<int>(TKeyRecordWidth::OwnerName));
  RCTL_Aliases = new QLineEdit;
  // Read-only because aliases are changed through the alias editor, which writes them back as one
  // comma-separated text.
  RCTL_Aliases->setReadOnly(true);
  RCAliases = new QPushButton("...");
  RCAliases->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  RCTL_ID = new QLineEdit;
  // Filled from the record by UndoCTLClick and read back by SaveCTLClick; the user cannot type
  // here.
  RCTL_ID->setReadOnly(true);
  control_grid->addWidget(new QLabel("Name"), 0, 0);
  control_grid->addWidget(RCTL_Name, 0, 1, 1, 2);
  control_grid->addWidget(new QLabel("Aliases"), 1, 0);
  control_grid->addWidget(RCTL_Aliases, 1, 1);
  control_grid->addWidget(RCAliases, 1, 2);
  control_grid->addWidget(new QLabel("Route ID"), 2, 0);
  control_grid->addWidget(RCTL_ID, 2, 1, 1, 2);
  control_column->addLayout(control_grid);
  auto* rules = new QHBoxLayout;
  rules->addWidget(RuleGroup("In Bound", RInBlock, RInFilter, RInCopyTo, RInRouteTo));
  rules->addWidget(RuleGroup("Out Bound", ROutBlock, ROutFilter, ROutCopyTo, ROutRouteTo));
  control_column->addLayout(rules);
  auto* control_buttons = new QHBoxLayout;
  SaveCTL = new QPushButton("Save");
  UndoCTL = new QPushButton("Undo");
  DeleteCTL = new QPushButton("Delete");
  for (QPushButton* button : {SaveCTL, UndoCTL, DeleteCTL}) control_buttons->addWidget(button);
  control_buttons->addStretch();
  control_column->addLayout(control_buttons);
  control_column->addStretch();
  Inner->addWidget(CTLKey);

  // An empty page, shown while no key is selected or a heading in the tree is.
  KeyBlank = new QWidget;
  Inner->addWidget(KeyBlank);
  Inner->setCurrentWidget(KeyBlank);

  // The signal also comes with a null node when the list loses its current item, which
  // RecipListSelected ignores.
  connect(reciplist, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* node) { RecipListSelected(node); });
  connect(Change, &QPushButton::clicked, this, [this] { ChangeClick(); });
  connect(UpdateBtn, &QPushButton::clicked, this, [this] { UpdateBtnClick(); });
  connect(AbortBtn, &QPushButton::clicked, this, [this] { AbortBtnClick(); });
  connect(DeleteRecip, &QPushButton::clicked, this, [this] { DeleteRecipClick(); });
  // Both inner pages share one delete handler. It works from Label1, which is set for either kind
  // of key.
  connect(DeleteCTL, &QPushButton::clicked, this, [this] { DeleteRecipClick(); });
  connect(SaveCTL, &QPushButton::clicked, this, [this] { SaveCTLClick(); });
  connect(UndoCTL, &QPushButton::clicked, this, [this] { UndoCTLClick(); });
  connect(RCAliases, &QPushButton::clicked, this, [this] { RCAliasesClick(); });
  // Needs all the controls above, so it comes last; it leaves the buttons that act on a key
  // disabled until one is picked.
  ClearDetails(QString());
}

// Defined here, where TAliasEditor is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TRecipPage::~TRecipPage() = default;

bool TRecipPage::Open() { return engine_.OpenSession(session_); }

void TRecipPage::Message(const std::string& text) { engine_.Ui().MessageBox(text, "", TMsgButtons::OK); }

bool TRecipPage::ShowRecipients(bool shared) {
  if (!Open()) return false;
  // Set before the list loads, because a selection made while it fills reaches ReadRecipient,
  // which chooses the table by this flag.
  shared_ = shared;
  LoadKeyList(
      *ListBanner, *reciplist, tree_, shared ? kSharedRecipients : kPersonalRecipients,
      [&] {
        // Shown under their addresses: imported keys often share one owner name.
        if (!shared) return AddressedRecipientNames(engine_, engine_.GetRecipientKeys(), false);
        // A null table is shown as an empty list.
        const auto* keys = engine_.GetSharedPublicKeys();
        return keys ? AddressedRecipientNames(engine_, *keys, true) : TTesserMGR::TStringList{};
      },
      [this](const std::string& text) { Message(text); });
  // Only the personal list enables the action; showing the shared one leaves it as it was.
  if (routing_action_ && !shared) routing_action_->setEnabled(true);
  return true;
}

// Empties the tree, the held record and the controls together, and forgets a new control that was
// not yet saved. The record is freed before it is initialised again, so what it held is released
// first.
void TRecipPage::ClearRecipients() {
  ClearKeyList(*ListBanner, *reciplist, tree_);
  FreeKeyRecord(recipient_);
  InitKeyRecord(recipient_);
  new_control_ = false;
  ClearDetails(QString());
}

// Blanks both inner pages and brings up KeyBlank. It does not touch recipient_: callers that want
// the record gone free it themselves.
void TRecipPage::ClearDetails(const QString& node_text) {
  for (QLineEdit* edit : {RCTL_Name, RCTL_Aliases, RCTL_ID, RInCopyTo, RInRouteTo, ROutCopyTo, ROutRouteTo})
    edit->clear();
  for (QCheckBox* box : {RInBlock, RInFilter, ROutBlock, ROutFilter}) box->setChecked(false);
  if (export_action_) export_action_->setEnabled(false);
  Label1->setText(node_text);
  RName->setText(node_text);
  for (QLabel* label : {RAliases, RKeyRef, RVersion, RExpires, RCertNo, RCertAuth, RCertType}) label->clear();
  // Removes any style an earlier key's expiry left on the label, which clearing the text would not
  // do.
  RExpires->setStyleSheet(QString());
  for (QCheckBox* box : {REncrypt, RShowSubject, RMultiRecip, RDSASign, RVerified}) box->setChecked(false);
  SetOptions(false);
  Notes->clear();
  for (QPushButton* button : {Change, DeleteRecip, DeleteCTL}) button->setEnabled(false);
  Inner->setCurrentWidget(KeyBlank);
}

// The five boxes and the Update and Cancel buttons switch together, so options can be stored only
// while they can be edited.
void TRecipPage::SetOptions(bool enabled) {
  for (QCheckBox* box : {REncrypt, RShowSubject, RMultiRecip, RDSASign, RVerified}) box->setEnabled(enabled);
  UpdateBtn->setEnabled(enabled);
  AbortBtn->setEnabled(enabled);
}

// Paints from the record, which is why AbortBtnClick can use it to drop unsaved ticks.
void TRecipPage::ShowOptions() {
  REncrypt->setChecked(recipient_.Encrypt);
  RShowSubject->setChecked(recipient_.ShowSubject);
  RMultiRecip->setChecked(recipient_.MultiRecip);
  RDSASign->setChecked(recipient_.DSASigning);
  RVerified->setChecked(recipient_.Verified);
}

void TRecipPage::ShowNotes(bool verified) {
  Notes->setPlainText(Q(LastModifiedText(recipient_.UpdateStamp)) + "\n" +
                      (verified ? kKeyVerified : kKeyNotVerified));
}

void TRecipPage::RecipListSelected(QTreeWidgetItem* node) {
  if (!node) return;
  const QString text = node->text(0);
  // A key's node has its ID between a slash and a colon, as Select relies on. A text without a
  // slash is a heading, so only its own name is kept.
  if (!text.contains('/')) {
    ClearDetails(text);
    return;
  }
  // Read into a local record, so that recipient_ is replaced only after the read has succeeded.
  TKeyRecord record;
  InitKeyRecord(record);
  try {
    if (!ReadRecipient(TTesserMGR::KeyReferenceOf(text.toStdString()), record)) {
      ClearDetails(text);
      return;
    }
  } catch (const std::exception& e) {
    Message(e.what());
    return;
  }
  recipient_ = std::move(record);
  // Picking a stored key abandons a new control that was being filled in.
  new_control_ = false;
  if (export_action_) export_action_->setEnabled(true);
  // The whole node text is kept here because DeleteRecipClick and SaveCTLClick later use it to
  // name the node in the tree.
  Label1->setText(text);
  // A record that is neither QOR nor DSA is shown as a routing control; UndoCTLClick fills that
  // form and brings its page up.
  if (recipient_.KeyType != "QOR" && recipient_.KeyType != "DSA") {
    UndoCTLClick();
  } else {
    RName->setText(Q(recipient_.OwnerName));
    RAliases->setText(Q(recipient_.Addresses));
    RKeyRef->setText(Q(recipient_.KeyId));
    RVersion->setText(Q(recipient_.Version));
    ShowExpiry(*RExpires, recipient_.Expires, clock_());
    RCertNo->setText(Q(recipient_.Signature));
    RCertAuth->setText(Q(recipient_.SigningName));
    RCertType->setText(Q(recipient_.SignatureType));
    ShowOptions();
    // Options start locked for each key, even if those of the key shown before were being edited.
    SetOptions(false);
    ShowNotes(recipient_.Verified);
    Inner->setCurrentWidget(QORKey);
  }
  for (QPushButton* button : {Change, DeleteRecip, DeleteCTL}) button->setEnabled(true);
}

bool TRecipPage::ReadRecipient(const std::string& key_id, TKeyRecord& record) {
  // A routing control's blocks are rule records, not key material: the key check would call it broken.
  {
    // One of the two file names is left empty, so that only the table on show is opened.
    TKeysDB db;
    engine_.OpenKeysDB(db, shared_ ? "" : engine_.RecipientsFile,
                       shared_ ? engine_.SharedRecipientsFile : "");
    if (!db.FindKey(key_id, record)) return false;
    // Closed before the engine is asked for the same key below.
    db.Close();
    if (record.KeyType == kRoutingControlType) return true;
  }
  // Other kinds of key are read through the engine. Anything thrown on the way is shown by
  // RecipListSelected, which then keeps the record it had.
  return engine_.GetRecipientKey(key_id, shared_, record);
}

// Only unlocks the boxes. No session is needed until UpdateBtnClick stores something.
void TRecipPage::ChangeClick() { SetOptions(true); }

void TRecipPage::AbortBtnClick() {
  ShowOptions();
  SetOptions(false);
}

void TRecipPage::UpdateBtnClick() {
  // Both buttons go off first, so that a second click cannot start another store while a logon or
  // message box is open.
  UpdateBtn->setEnabled(false);
  AbortBtn->setEnabled(false);
  recipient_.Encrypt = REncrypt->isChecked();
  recipient_.ShowSubject = RShowSubject->isChecked();
  recipient_.MultiRecip = RMultiRecip->isChecked();
  recipient_.DSASigning = RDSASign->isChecked();
  recipient_.Verified = RVerified->isChecked();
  if (Open()) {
    // Cleared so that a text found afterwards belongs to this store; if it is still empty, a
    // general message is shown instead.
    engine_.LastError.clear();
    if (!engine_.StoreRecipientKey(recipient_))
      Message(engine_.LastError.empty() ? "The key could not be stored." : engine_.LastError);
  }
  SetOptions(false);
  ShowNotes(RVerified->isChecked());
}

void TRecipPage::DeleteRecipClick() {
  const std::string name = Label1->text().toStdString();
  // Asked before the session is opened, so answering no never leads to a logon.
  if (!engine_.Ui().AskYesNo(DeleteKeyQuestion(name), "")) return;
  if (!Open()) return;
  tree_.Remove(name);
  // A refused delete is reported but does not stop here: the reload below builds the list again
  // from the table.
  if (!engine_.DeleteRecipientKey(name)) Message("The key " + name + " could not be deleted.");
  FreeKeyRecord(recipient_);
  InitKeyRecord(recipient_);
  ShowRecipients(false);
  // Done after the reload, so that details shown by a selection made during it do not stay on the
  // page.
  ClearDetails(QString());
}

void TRecipPage::ExportRecipientKeyClick() {
  ExportKeyFile(engine_, session_, *dialogs_, RKeyRef->text().toStdString(), false);
}

void TRecipPage::LoadRecipientFileClick() {
  const std::optional<std::string> file = dialogs_->OpenKeyFile();
  // The file is chosen before the session is opened, so a cancelled dialog asks for no logon.
  if (!file || !Open()) return;
  const TKeyFileImport result = ImportKeyFile(engine_, *file);
  if (!result.Message.empty()) Message(result.Message);
  // The list is loaded again whatever the import reported, so any keys that were stored do appear.
  ShowRecipients(false);
}

// Prepares a new control in recipient_, in place of the key held there, and paints it through
// UndoCTLClick. Nothing is stored until SaveCTLClick, which learns from new_control_ that the
// control is new.
void TRecipPage::AddRoutingControlClick() {
  PrepareRoutingControl(recipient_, clock_());
  new_control_ = true;
  UndoCTLClick();
  RCTL_Name->setFocus();
}

// Fills the form from recipient_, dropping whatever was typed. Selecting a control, adding one and
// the Undo button all come through here, so it also brings the page up.
void TRecipPage::UndoCTLClick() {
  const TRoutingControlForm form = RoutingControlForm(recipient_);
  RCTL_Name->setText(Q(form.Name));
  RCTL_Aliases->setText(Q(form.Aliases));
  RCTL_ID->setText(Q(form.RouteId));
  ShowRule(form.Inbound, *RInBlock, *RInFilter, *RInCopyTo, *RInRouteTo);
  ShowRule(form.Outbound, *ROutBlock, *ROutFilter, *ROutCopyTo, *ROutRouteTo);
  Inner->setCurrentWidget(CTLKey);
}

// The dialog gets the present aliases as a list and its result returns as comma-separated text.
// Only the control changes; SaveCTLClick stores it.
void TRecipPage::RCAliasesClick() {
  alias_editor_->Prepare(OwnAddressChoices(engine_, session_),
                         SplitAddresses(RCTL_Aliases->text().toStdString()));
  if (alias_editor_->exec() != QDialog::Accepted) return;
  RCTL_Aliases->setText(Q(alias_editor_->CommaText()));
}

void TRecipPage::SaveCTLClick() {
  TRoutingControlForm form;
  form.Name = RCTL_Name->text().toStdString();
  form.Aliases = RCTL_Aliases->text().toStdString();
  form.RouteId = RCTL_ID->text().toStdString();
  form.Inbound = RuleOf(*RInBlock, *RInFilter, *RInCopyTo, *RInRouteTo);
  form.Outbound = RuleOf(*ROutBlock, *ROutFilter, *ROutCopyTo, *ROutRouteTo);
  // Checked before the session is opened; the form stays as typed so that the name can be added.
  if (form.Name.empty()) {
    Message(kRouteNameMissing);
    return;
  }
  if (!Open()) return;
  const bool stored_before = !new_control_;
  const std::string message = SaveRoutingControl(engine_, recipient_, form, new_control_);
  // A non-empty message means the save failed. The tree and new_control_ stay as they are, so the
  // next Save tries again in the same way.
  if (!message.empty()) {
    Message(message);
    return;
  }
  // A renamed control: its old node goes.
  if (stored_before) tree_.Remove(Label1->text().toStdString());
  new_control_ = false;
  // Copied because the reload and Select can pick nodes, and each pick replaces recipient_.
  const std::string key_id = recipient_.KeyId;
  ShowRecipients(false);
  Select(key_id);
}

// Makes the first matching node current, which in turn runs RecipListSelected. The slash and colon
// make the match exact: ID 12 looks for "/12:", which neither "/312:" nor "/125:" contains.
// Without a match the selection stays as it is.
void TRecipPage::Select(const std::string& key_id) {
  for (QTreeWidgetItem* node : NodesContaining(*reciplist, Q("/" + key_id + ":"))) {
    reciplist->setCurrentItem(node);
    return;
  }
}

}  // namespace tesser
