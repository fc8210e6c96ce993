/*
 * Shows a tree of the user's own keys and edits the selected one. ShowKeys fills the tree, picking
 * a node runs KeyListSelected, which loads the full record into own_key_, and ShowDetails copies
 * that record to the widgets. The edit handlers share one path: take the user's input, open the
 * session, change own_key_, then Store. A name or group change rebuilds the tree through
 * ReloadHeld, and a name or alias change goes on to the certificate request. The handlers read the
 * enabled state of the detail buttons as the sign that a key is held, so ClearDetails and
 * ShowDetails must keep it right.
 */
#include "manager/ui/KeysPage.h"

#include <QAction>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "manager/GatingModel.h"
#include "manager/ui/AliasEditor.h"
#include "manager/ui/KeyDetails.h"
#include "platform/TextWidth.h"

namespace tesser {
namespace {

// The width to which PKEmailClick cuts the joined alias list before it is stored.
constexpr std::size_t kAliasListWidth = 400;

// A button drawn like a sunken text field. The Ignored policy keeps a long name or alias list from
// widening the page, and the minimum width keeps the field readable.
QPushButton* PanelButton() {
  auto* panel = new QPushButton;
  panel->setFlat(true);
  panel->setStyleSheet("text-align: left; border: 1px inset gray; padding: 2px");
  panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  panel->setMinimumWidth(220);
  return panel;
}

QPushButton* SmallButton() {
  auto* button = new QPushButton("...");
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return button;
}

}  // namespace

TKeysPage::TKeysPage(TTesserMGR& engine, TSessionRecord& session, IKeyFileDialogs* dialogs, QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      session_(session),
      dialogs_(dialogs, this),
      alias_editor_(std::make_unique<TAliasEditor>(this)),
      clock_([] { return Now(); }) {
  // The held record is put in its initial state here, as the handlers can reach it before a key is
  // ever selected.
  InitKeyRecord(own_key_);

  auto* row = new QHBoxLayout(this);
  QVBoxLayout* list_column = KeyListColumn(PrivateKeysBanner, EntityList);
  NewPrivateKey = new QPushButton("New Personal Key");
  NewSharedKey = new QPushButton("New Shared Key");
  list_column->addWidget(NewPrivateKey);
  list_column->addWidget(NewSharedKey);
  row->addLayout(list_column, 2);

  // The details scroll rather than make the window taller than its designed 480.
  auto* details = new QWidget;
  auto* details_column = new QVBoxLayout(details);
  details_column->setContentsMargins(0, 0, 0, 0);
  KeyBanner = new QLabel;
  KeyBanner->setStyleSheet("font-weight: bold");
  KeyBanner->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  details_column->addWidget(KeyBanner);
  auto* grid = new QGridLayout;
  // Takes the member pointers by reference, so that each call both creates the widgets and sets
  // the page's fields. A null small leaves the third column empty.
  const auto panel_row = [&](int at, const char* caption, QPushButton*& panel, QPushButton** small) {
    grid->addWidget(new QLabel(caption), at, 0);
    panel = PanelButton();
    grid->addWidget(panel, at, 1);
    if (small) {
      *small = SmallButton();
      grid->addWidget(*small, at, 2);
    }
  };
  panel_row(0, "Group", PKGroup, &ChgGroup);
  panel_row(1, "Name", PKName, &ChangeName);
  panel_row(2, "Email Aliases", PKEmail, &ChangeMail);
  PKKeyRef = AddDetailRow(*grid, 3, "Key ID");
  PKVersion = AddDetailRow(*grid, 4, "Key Type");
  PKExpires = AddDetailRow(*grid, 5, "Expires");
  PKCertNO = AddDetailRow(*grid, 6, "Key Signature");
  PKCertAuth = AddDetailRow(*grid, 7, "Signed By");
  PKCertType = AddDetailRow(*grid, 8, "Signature Type");
  PKPolicy = AddDetailRow(*grid, 9, "Policy");
  SelectPolicy = new QComboBox;
  SelectPolicy->hide();
  // Shares its grid cell with PKPolicy. Just one of the two is meant to be visible:
  // ChangePolicyClick swaps the chooser in, SelectPolicyChange and SelectPolicyExit swap the label
  // back.
  grid->addWidget(SelectPolicy, 9, 1);
  ChangePolicy = SmallButton();
  grid->addWidget(ChangePolicy, 9, 2);
  grid->addWidget(new QLabel("Notes"), 10, 0, Qt::AlignTop);
  PrivateNotes = new QPlainTextEdit;
  PrivateNotes->setReadOnly(true);
  PrivateNotes->setMaximumHeight(60);
  grid->addWidget(PrivateNotes, 10, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  details_column->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  ReqCert = new QPushButton("Digital Key Signing");
  SendTF = new QPushButton("Send Public Keys");
  buttons->addWidget(ReqCert);
  buttons->addWidget(SendTF);
  buttons->addStretch();
  details_column->addLayout(buttons);
  details_column->addStretch();
  row->addWidget(Scrolling(details), 3);

  // Qt passes a null node when the tree loses its current item, for instance when it is cleared;
  // KeyListSelected ignores that.
  connect(EntityList, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* node) { KeyListSelected(node); });
  connect(NewPrivateKey, &QPushButton::clicked, this, [this] { NewPrivateKeyClick(false); });
  connect(NewSharedKey, &QPushButton::clicked, this, [this] { NewPrivateKeyClick(true); });
  connect(ChangeName, &QPushButton::clicked, this, [this] { PKNameClick(); });
  connect(PKName, &QPushButton::clicked, this, [this] { PKNameClick(); });
  connect(PKGroup, &QPushButton::clicked, this, [this] { PKNameClick(); });
  connect(ChgGroup, &QPushButton::clicked, this, [this] { ChgGroupClick(); });
  connect(ChangeMail, &QPushButton::clicked, this, [this] { PKEmailClick(); });
  connect(PKEmail, &QPushButton::clicked, this, [this] { PKEmailClick(); });
  connect(ChangePolicy, &QPushButton::clicked, this, [this] { ChangePolicyClick(); });
  // The activated signal comes only from a choice by the user, so filling the chooser or setting
  // its index in code stores nothing.
  connect(SelectPolicy, &QComboBox::activated, this, [this] { SelectPolicyChange(); });
  SelectPolicy->installEventFilter(this);
  connect(ReqCert, &QPushButton::clicked, this, [this] { ReqCertClick(); });
  // Must come after all the widgets are made, as it writes to nearly every one of them.
  ClearDetails(QString());
}

// Defined here, where TAliasEditor is a complete type, because the unique_ptr member has to delete
// it.
TKeysPage::~TKeysPage() = default;

bool TKeysPage::Open() { return engine_.OpenSession(session_); }

void TKeysPage::Message(const std::string& text) { engine_.Ui().MessageBox(text, "", TMsgButtons::OK); }

bool TKeysPage::ShowKeys(bool shared) {
  if (!Open()) return false;
  NewPrivateKey->setVisible(!shared);
  NewSharedKey->setVisible(shared);
  // Gated by the access byte as the window's menu items are.
  TGating gating;
  // Level gives only the low byte of the engine's user level: 0x0103 would count as 0x03.
  EnforceSecurity(gating, Level(), false);
  NewPrivateKey->setEnabled(gating.State(TMgrCommand::NewPersonalKeyButton).enabled);
  NewSharedKey->setEnabled(gating.State(TMgrCommand::NewSharedKeyButton).enabled);
  // Set before the list is loaded, because KeyListSelected passes shared_ to GetOwnKey and would
  // otherwise look for the key among the wrong kind.
  shared_ = shared;
  LoadKeyList(
      *PrivateKeysBanner, *EntityList, tree_, shared ? kSharedPrivateKeys : kPersonalPrivateKeys,
      [&] { return shared ? engine_.GetSharedPrivateKeys() : engine_.GetMyPrivateKeys(); },
      [this](const std::string& text) { Message(text); });
  // True whatever LoadKeyList has reported through Message; false stands for a session that did
  // not open.
  return true;
}

void TKeysPage::Clearkeys() {
  ClearKeyList(*PrivateKeysBanner, *EntityList, tree_);
  // Frees what the old record holds before InitKeyRecord makes it usable again; the order matters.
  FreeKeyRecord(own_key_);
  InitKeyRecord(own_key_);
  ClearDetails(QString());
}

// Empties the details for no node, or for a group or owner node, whose text then stands in the
// banner and the name panel. It leaves own_key_ alone; the disabled buttons are what keep the edit
// handlers from using the record still held.
void TKeysPage::ClearDetails(const QString& node_text) {
  selected_text_ = node_text;
  // Null until SetExportAction has been called, which is after the constructor's own call of this
  // method.
  if (export_action_) export_action_->setEnabled(false);
  KeyBanner->setText(node_text);
  PKName->setText(node_text);
  for (QPushButton* panel : {PKGroup, PKEmail}) panel->setText(QString());
  for (QLabel* label : {PKKeyRef, PKVersion, PKExpires, PKCertNO, PKCertAuth, PKCertType, PKPolicy})
    label->clear();
  PKExpires->setStyleSheet(QString());
  PrivateNotes->clear();
  SelectPolicy->hide();
  for (QPushButton* button : {ReqCert, ChangeName, ChgGroup, ChangeMail, ChangePolicy})
    button->setEnabled(false);
}

void TKeysPage::KeyListSelected(QTreeWidgetItem* node) {
  if (!node) return;
  const QString text = node->text(0);
  // Only a key's node text is expected to hold a slash. Without one the node is a folder, and
  // there is no key to fetch.
  if (!text.contains('/')) {
    ClearDetails(text);
    return;
  }
  // Loaded into a local record first, so that an exception or a key not found leaves own_key_ as
  // it was.
  TKeyRecord record;
  InitKeyRecord(record);
  try {
    if (!engine_.GetOwnKey(TTesserMGR::KeyReferenceOf(text.toStdString()), shared_, record)) {
      ClearDetails(text);
      return;
    }
  } catch (const std::exception& e) {
    // The details on show are not cleared here, so they still belong to the record held.
    Message(e.what());
    return;
  }
  own_key_ = std::move(record);
  ShowDetails(text);
}

void TKeysPage::ShowDetails(const QString& node_text) {
  selected_text_ = node_text;
  if (export_action_) export_action_->setEnabled(true);
  KeyBanner->setText("Information for Key " + node_text);
  PKGroup->setText(QString::fromStdString(own_key_.GroupName));
  PKName->setText(QString::fromStdString(own_key_.OwnerName));
  PKEmail->setText(QString::fromStdString(own_key_.Addresses));
  PKKeyRef->setText(QString::fromStdString(own_key_.KeyId));
  PKVersion->setText(QString::fromStdString(own_key_.Version));
  ShowExpiry(*PKExpires, own_key_.Expires, clock_());
  PKCertNO->setText(QString::fromStdString(own_key_.Signature));
  PKCertAuth->setText(QString::fromStdString(own_key_.SigningName));
  PKCertType->setText(QString::fromStdString(own_key_.SignatureType));
  PKPolicy->setText(QString::fromStdString(own_key_.Policy));
  SelectPolicy->hide();
  for (QPushButton* button : {ChangeName, ChgGroup, ChangeMail, ReqCert}) button->setEnabled(true);
  PrivateNotes->setPlainText(QString::fromStdString(LastModifiedText(own_key_.UpdateStamp)));
  // Unlike the other edit buttons, this one also depends on the user's level, and
  // ChangePolicyClick and SelectPolicyChange test that level again.
  ChangePolicy->setEnabled(EditsPolicies(Level()));
}

void TKeysPage::NewPrivateKeyClick(bool shared) {
  if (!Open()) return;
  if (!engine_.CreateNewPrivateKey(shared)) {
    // An empty LastError means there is nothing to tell the user, so the handler ends silently.
    if (!engine_.LastError.empty()) Message(engine_.LastError);
    return;
  }
  // Copied before ShowKeys, so that the search below does not depend on what the engine's record
  // holds after the reload.
  const std::string key_id = engine_.OwnKey.KeyId;
  // A new shared key is only listed. A new personal key is also selected and its certificate
  // requested.
  if (!ShowKeys(shared) || shared) return;
  const auto nodes = NodesContaining(*EntityList, QString::fromStdString(key_id));
  if (nodes.empty()) return;
  {
    // Silences the tree's signals while the nodes are marked, so that the key is loaded once, by
    // the explicit call after this block, and not also by currentItemChanged.
    const QSignalBlocker quiet(EntityList);
    for (QTreeWidgetItem* node : nodes) node->setSelected(true);
    EntityList->setCurrentItem(nodes.back());
  }
  KeyListSelected(nodes.back());
  // Hands over the record KeyListSelected has just loaded, by reference, so the request form works
  // on the page's own copy.
  if (request_) request_(own_key_);
}

bool TKeysPage::Store() {
  // Cleared first, so that a message shown below cannot be left over from an earlier call.
  engine_.LastError.clear();
  if (engine_.StoreOwnKey(own_key_)) return true;
  Message(engine_.LastError.empty() ? "The key could not be stored." : engine_.LastError);
  return false;
}

void TKeysPage::ReloadHeld() {
  // Uses the node text from before the edit, since a new name or group can place the key elsewhere
  // in the tree.
  tree_.Remove(selected_text_.toStdString());
  // Copied because selecting nodes during the reload can replace own_key_.
  const std::string key_id = own_key_.KeyId;
  if (!ShowKeys(shared_)) return;
  for (QTreeWidgetItem* node : NodesContaining(*EntityList, QString::fromStdString(key_id))) {
    // A group or owner text can contain the key id as well; only a node with a slash is a key.
    if (!node->text(0).contains('/')) continue;
    EntityList->setCurrentItem(node);
    // Called explicitly because setCurrentItem emits nothing when the node is already current.
    KeyListSelected(node);
    return;
  }
}

void TKeysPage::PKNameClick() {
  // The name panel itself stays clickable with no key selected, so the guard tests the button that
  // ClearDetails disables.
  if (!ChangeName->isEnabled()) return;
  std::string name;
  if (!engine_.Ui().PromptText("Key Name", "Associate a new name with this Key.", false, name)) return;
  if (!Open()) return;
  // Both states are read before ReloadHeld, which rewrites the widgets they come from. A filled
  // signature field means the key was signed under its old name, and only then is the user warned.
  const bool signing = ReqCert->isEnabled();
  const bool signed_key = !PKCertNO->text().isEmpty();
  own_key_.OwnerName = CutToWidth(name, TKeyRecordWidth::OwnerName);
  if (!Store()) return;
  PKName->setText(QString::fromStdString(own_key_.OwnerName));
  ReloadHeld();
  if (!signing) return;
  if (signed_key) Message(kRenameNeedsCertificate);
  ReqCertClick();
}

void TKeysPage::ChgGroupClick() {
  if (!ChgGroup->isEnabled()) return;
  std::string group;
  if (!engine_.Ui().PromptText("Group Name", "Place key in New Group Folder", false, group)) return;
  if (!Open()) return;
  own_key_.GroupName = CutToWidth(group, TKeyRecordWidth::GroupName);
  if (!Store()) return;
  PKGroup->setText(QString::fromStdString(own_key_.GroupName));
  ReloadHeld();
}

void TKeysPage::PKEmailClick() {
  if (!ChangeMail->isEnabled()) return;
  alias_editor_->Prepare(OwnAddressChoices(engine_, session_), SplitAddresses(own_key_.Addresses));
  if (alias_editor_->exec() != QDialog::Accepted) return;
  if (!Open()) return;
  // Read before the change, for the same warning as after a rename: it concerns only a key that
  // already has a signature.
  const bool signed_key = !PKCertNO->text().isEmpty();
  own_key_.Addresses = CutToWidth(alias_editor_->CommaText(), kAliasListWidth);
  if (!Store()) return;
  PKEmail->setText(QString::fromStdString(own_key_.Addresses));
  if (!ReqCert->isEnabled()) return;
  if (signed_key) Message(kAliasesNeedCertificate);
  ReqCertClick();
}

void TKeysPage::ChangePolicyClick() {
  if (!EditsPolicies(Level())) return;
  SelectPolicy->clear();
  try {
    for (const std::string& policy : engine_.GetPolicies())
      SelectPolicy->addItem(QString::fromStdString(policy));
  } catch (const std::exception& e) {
    Message(e.what());
  }
  // A policy that is not in the list gives -1, which leaves the chooser without a selection rather
  // than on a wrong entry.
  SelectPolicy->setCurrentIndex(SelectPolicy->findText(PKPolicy->text()));
  PKPolicy->hide();
  SelectPolicy->show();
  // Without the focus the chooser could not lose it, and eventFilter would never put the label
  // back.
  SelectPolicy->setFocus();
}

void TKeysPage::SelectPolicyChange() {
  const QString chosen = SelectPolicy->currentText();
  if (chosen.isEmpty() || !EditsPolicies(Level())) return;
  if (!Open()) return;
  own_key_.Policy = CutToWidth(chosen.toStdString(), TKeyRecordWidth::Policy);
  // The label changes only once the engine has stored the policy; after a refusal the old text
  // comes back into view.
  if (Store()) PKPolicy->setText(QString::fromStdString(own_key_.Policy));
  SelectPolicy->hide();
  PKPolicy->show();
}

void TKeysPage::SelectPolicyExit() {
  SelectPolicy->hide();
  PKPolicy->show();
}

// Restores the policy label when the user leaves the chooser. The hidden test skips the focus loss
// that hiding the chooser itself causes.
bool TKeysPage::eventFilter(QObject* watched, QEvent* event) {
  // Opening its own list takes the focus too; that is no leaving.
  if (watched == SelectPolicy && event->type() == QEvent::FocusOut &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && !SelectPolicy->isHidden())
    SelectPolicyExit();
  // The event is only watched, not consumed, so the combo box still handles its own focus change.
  return QWidget::eventFilter(watched, event);
}

void TKeysPage::ReqCertClick() {
  if (!request_) return;
  request_(own_key_);
  // The request may have changed the record it was given, so the details are drawn again from
  // own_key_.
  if (!own_key_.KeyId.empty() && selected_text_.contains('/')) ShowDetails(selected_text_);
}

void TKeysPage::ExportPublicKeyClick() {
  // The id comes from the label, which ClearDetails empties, and not from own_key_, which can
  // still hold an earlier key.
  ExportKeyFile(engine_, session_, *dialogs_, PKKeyRef->text().toStdString(), true);
}

}  // namespace tesser
