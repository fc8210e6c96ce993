/*
 * Shows one security policy at a time in an editor beside the list of policies, and stores it on
 * request. The policy being edited is held_: SetPolicyData copies it into the controls and
 * CopyControls copies the controls back just before a save. An edit only enables the Update and
 * Cancel buttons, which thereby serve as the mark of unsaved changes. Listing, loading, adding and
 * saving each need an open session and the right to edit policies. Failures of a save are shown to
 * the person and leave the edits pending.
 */
#include "manager/ui/PolicyPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "manager/WarningCodec.h"
#include "manager/ui/PageWidgets.h"
#include "proxy/ui/UserSets.h"

namespace tesser {
namespace {

// The bit of the user level that grants work on policies.
constexpr std::int32_t kEditPolicies = 0x40;
constexpr char kTitle[] = "TesserMail Manager";

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// An entry's place in the list is the number stored in the policy, so entries must not be
// reordered.
QComboBox* ListBox(std::initializer_list<const char*> items) {
  auto* box = new QComboBox;
  for (const char* item : items) box->addItem(QString::fromUtf8(item));
  return box;
}

// A radio group or list that shows no entry keeps the value it was given.
std::int32_t Chosen(int index, std::int32_t held) { return index >= 0 ? index : held; }

}  // namespace

// Builds the list on the left and the scrolling editor on the right, then connects the signals.
// The connections come last because they use the controls and button groups that BuildEditor
// creates.
TPolicyPage::TPolicyPage(TTesserMGR& engine, TSessionRecord& session, QWidget* parent)
    : QWidget(parent), engine_(engine), session_(session) {
  auto* row = new QHBoxLayout(this);
  auto* policies = new QGroupBox("Security Policies");
  auto* policies_column = new QVBoxLayout(policies);
  PolicyBox = new QListWidget;
  AddPolicy = new QPushButton("Add Policy");
  policies_column->addWidget(PolicyBox);
  policies_column->addWidget(AddPolicy);
  policies->setFixedWidth(170);
  row->addWidget(policies);

  auto* right = new QVBoxLayout;
  auto* name_row = new QHBoxLayout;
  name_row->addWidget(new QLabel("Security Policy Name"));
  PolicyName = new QLineEdit;
  // The name cannot be typed over; it changes only when a policy is picked or added, and a save
  // goes by it.
  PolicyName->setEnabled(false);
  name_row->addWidget(PolicyName, 1);
  right->addLayout(name_row);

  auto* scroll = new QScrollArea;
  // Lets the editor take the width of the scroll area instead of staying at its own preferred
  // size.
  scroll->setWidgetResizable(true);
  auto* editor = new QWidget;
  BuildEditor(*editor);
  scroll->setWidget(editor);
  right->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  UpdatePolicy = new QPushButton("&Update");
  CancelPolicy = new QPushButton("&Cancel");
  buttons->addWidget(UpdatePolicy);
  buttons->addWidget(CancelPolicy);
  right->addLayout(buttons);
  row->addLayout(right, 1);
  // Nothing is loaded yet, so there is nothing to update or cancel.
  SetEditing(false);

  // itemClicked answers the mouse, not a row set by code, which is why ViewPoliciesClick calls the
  // handler itself.
  connect(PolicyBox, &QListWidget::itemClicked, this, [this] { PolicyBoxClick(); });
  connect(AddPolicy, &QPushButton::clicked, this, [this] { AddPolicyClick(); });
  connect(UpdatePolicy, &QPushButton::clicked, this, [this] { UpdatePolicyClick(); });
  connect(CancelPolicy, &QPushButton::clicked, this, [this] { CancelPolicyClick(); });
  // The signals used for groups, edits, lists and the check box come from the person's actions
  // only, so filling these controls from code does not mark the page as edited.
  for (QButtonGroup* group :
       {NewRecipAction, InMessageRules, EncRules, SendRules, WhichKey, WhenKey, OutReceipts, InReceipts})
    connect(group, &QButtonGroup::idClicked, this, [this] { Edited(); });
  for (QLineEdit* edit : {ForwardNew, DecryptFailRejectTo, SendRejectTo, DefinedKey})
    connect(edit, &QLineEdit::textEdited, this, [this] { Edited(); });
  for (QComboBox* list : {DecryptFailReject, SendReject})
    connect(list, &QComboBox::activated, this, [this] { Edited(); });
  connect(IncludeWarning, &QCheckBox::clicked, this, [this] { Edited(); });
  // Unlike the signals above, textChanged also fires when code sets the text. The loading_ flag
  // exists to hold that case back.
  connect(WarningText, &QPlainTextEdit::textChanged, this, [this] { Edited(); });
}

// Creates the editor's groups from top to bottom and sets the member pointers for their controls.
// The order of the texts in each radio group is part of the stored format: the button's id is what
// goes into the policy. In "Send Rules", for instance, "Send Encrypted Only" is 1, so a new choice
// belongs at the end.
void TPolicyPage::BuildEditor(QWidget& editor) {
  auto* column = new QVBoxLayout(&editor);

  auto* recipients = new QGroupBox("New Recipient Policy");
  auto* recipients_column = new QVBoxLayout(recipients);
  recipients_column->addWidget(RadioGroupBox("Action",
                                             {"Add to Private Recipient File", "Add to Shared Recipient File",
                                              "Add to Both Files", "Do Not Add to Any File"},
                                             NewRecipAction));
  recipients_column->addWidget(new QLabel("Forward New Recipient Notification to :"));
  ForwardNew = new QLineEdit;
  recipients_column->addWidget(ForwardNew);
  column->addWidget(recipients);

  auto* incoming = new QGroupBox("Incoming Message Policy");
  auto* incoming_column = new QVBoxLayout(incoming);
  incoming_column->addWidget(RadioGroupBox(
      "Accept Message Rules", {"All Messages", "Message to Known Addresses", "Encrypted Messages Only"},
      InMessageRules));
  auto* note = new QLabel("Note: Gateway Server ONLY");
  note->setStyleSheet("color: red");
  incoming_column->addWidget(note);
  incoming_column->addWidget(new QLabel("If a Messages fails authentication send a notification to: "));
  // The index in this list is stored as DecryptFailReject, from 0 for "Ignore Message" to 3 for
  // "Tell Recipient".
  DecryptFailReject =
      ListBox({"Ignore Message", "Return to Sender", "Return to Sender, Tell Recipient", "Tell Recipient"});
  DecryptFailRejectTo = new QLineEdit;
  incoming_column->addWidget(DecryptFailReject);
  incoming_column->addWidget(DecryptFailRejectTo);
  column->addWidget(incoming);

  auto* outgoing = new QGroupBox("Outgoing Message Policy");
  auto* outgoing_column = new QVBoxLayout(outgoing);
  auto* rules = new QHBoxLayout;
  rules->addWidget(
      RadioGroupBox("Encryption Rules",
                    {"Encrypt where possible", "Only Encrypt to All recipients", "Never Encrypt"}, EncRules));
  rules->addWidget(RadioGroupBox(
      "Send Rules",
      {"Send All Messages", "Send Encrypted Only", "Not Allowed To Send", "Filter Non Encrypted Messages"},
      SendRules));
  outgoing_column->addLayout(rules);
  outgoing_column->addWidget(new QLabel("Send Reject Notification to:"));
  SendReject = ListBox({"Sender", "None"});
  SendRejectTo = new QLineEdit;
  outgoing_column->addWidget(SendReject);
  outgoing_column->addWidget(SendRejectTo);
  column->addWidget(outgoing);

  auto* keys = new QGroupBox("Key Management");
  auto* keys_column = new QVBoxLayout(keys);
  keys_column->addWidget(
      RadioGroupBox("Which Key to Send", {"Use Sender's  Keys", "Use Defined Key (below)"}, WhichKey));
  // The key is loaded and stored whichever button above is chosen, so switching to the sender's
  // keys does not lose it.
  DefinedKey = new QLineEdit;
  keys_column->addWidget(DefinedKey);
  keys_column->addWidget(
      RadioGroupBox("When to Send Key", {"Always Send Public Key", "Never Send Public Key"}, WhenKey));
  column->addWidget(keys);

  auto* receipts = new QGroupBox("Receipts");
  auto* receipts_row = new QHBoxLayout(receipts);
  receipts_row->addWidget(RadioGroupBox("Outgoing Messages",
                                        {"Do not request receipts", "Always request receipts"}, OutReceipts));
  receipts_row->addWidget(
      RadioGroupBox("Incoming Mesages", {"Reciept on request", "Always provide receipt"}, InReceipts));
  column->addWidget(receipts);

  auto* warning = new QGroupBox("Plain Message Warning");
  auto* warning_column = new QVBoxLayout(warning);
  IncludeWarning = new QCheckBox("Include Warning in Plain Messages");
  // Holds the warning as plain lines; the encoded plain and HTML forms are made from it when the
  // policy is stored.
  WarningText = new QPlainTextEdit;
  WarningText->setFixedHeight(90);
  warning_column->addWidget(IncludeWarning);
  warning_column->addWidget(WarningText);
  column->addWidget(warning);

  // No policy field holds these yet: the lists stay empty and nothing reads or stores them.
  auto* scanning = new QGroupBox("Content Scanning");
  auto* scanning_grid = new QGridLayout(scanning);
  ScanInbound = new QComboBox;
  ScanOutbound = new QComboBox;
  scanning_grid->addWidget(new QLabel("Scan In-bound Messages"), 0, 0);
  scanning_grid->addWidget(ScanInbound, 0, 1);
  scanning_grid->addWidget(new QLabel("Scan Out-bound Messages"), 1, 0);
  scanning_grid->addWidget(ScanOutbound, 1, 1);
  column->addWidget(scanning);
}

// Handlers call this before MayEdit, so that the level is read with the session open.
bool TPolicyPage::Open() { return engine_.OpenSession(session_); }

// Tests one bit and does not compare sizes: a level of 255 passes, while 0x80 does not although it
// is larger than 0x40.
bool TPolicyPage::MayEdit() const { return (engine_.UserLevel & kEditPolicies) != 0; }

void TPolicyPage::SetEditing(bool on) {
  UpdatePolicy->setEnabled(on);
  CancelPolicy->setEnabled(on);
}

// Ignores changes made while SetPolicyData fills the controls.
void TPolicyPage::Edited() {
  if (!loading_) SetEditing(true);
}

// Fills the list afresh and shows its first policy. False means that the session or the right was
// lacking and the page was left as it was; an empty list still gives true.
bool TPolicyPage::ViewPoliciesClick() {
  if (!Open() || !MayEdit()) return false;
  PolicyBox->clear();
  for (const std::string& name : engine_.GetPolicies()) PolicyBox->addItem(Q(name));
  if (PolicyBox->count() > 0) {
    PolicyBox->setCurrentRow(0);
    // Selecting the row in code emits no click, so the policy is loaded by a direct call.
    PolicyBoxClick();
  }
  return true;
}

// Loads the clicked policy over held_ and shows it. Edits to the policy shown before that were not
// yet stored are replaced along with it.
void TPolicyPage::PolicyBoxClick() {
  if (!Open() || !MayEdit() || !PolicyBox->currentItem()) return;
  PolicyName->setText(PolicyBox->currentItem()->text());
  engine_.LoadPolicy(held_, S(PolicyName->text()));
  SetPolicyData();
}

// Shows held_ in the controls and leaves the page unedited. A caller that wants the buttons
// enabled has to do so afterwards, as AddPolicyClick does.
void TPolicyPage::SetPolicyData() {
  // Must be set before the warning text is, or loading a policy would look like an edit.
  loading_ = true;
  TUserSets::SetItemIndex(*NewRecipAction, held_.NewRecipAction);
  ForwardNew->setText(Q(held_.NewRecipMessage));
  TUserSets::SetItemIndex(*InMessageRules, held_.IncomeMessage);
  // A stored number past the end of the list selects nothing. With four entries, 3 shows the last
  // one and 9 gives -1, which CopyControls later takes as a sign to keep the 9.
  DecryptFailReject->setCurrentIndex(
      held_.DecryptFailReject < DecryptFailReject->count() ? held_.DecryptFailReject : -1);
  DecryptFailRejectTo->setText(Q(held_.DecryptFailRejectTo));
  TUserSets::SetItemIndex(*EncRules, held_.EncRules);
  TUserSets::SetItemIndex(*SendRules, held_.SendRules);
  SendReject->setCurrentIndex(held_.SendReject < SendReject->count() ? held_.SendReject : -1);
  SendRejectTo->setText(Q(held_.SendRejectTo));
  TUserSets::SetItemIndex(*WhichKey, held_.WhichKey);
  DefinedKey->setText(Q(held_.DefinedKey));
  TUserSets::SetItemIndex(*WhenKey, held_.WhenKey);
  TUserSets::SetItemIndex(*OutReceipts, held_.OutReceipts);
  TUserSets::SetItemIndex(*InReceipts, held_.InReceipts);
  IncludeWarning->setChecked(held_.AddWarning);
  // Only the plain form is decoded for showing; the HTML form is never read back here.
  WarningText->setPlainText(Q(DecodeWarning(held_.WarningPlain)));
  loading_ = false;
  SetEditing(false);
}

// Writes the controls into held_, the reverse of SetPolicyData. Numbers go through Chosen, so a
// value this page has no entry for survives a load and a save unchanged, while texts and the check
// box are taken as they stand.
void TPolicyPage::CopyControls() {
  held_.NewRecipAction = Chosen(TUserSets::ItemIndex(*NewRecipAction), held_.NewRecipAction);
  held_.NewRecipMessage = S(ForwardNew->text());
  held_.IncomeMessage = Chosen(TUserSets::ItemIndex(*InMessageRules), held_.IncomeMessage);
  held_.DecryptFailReject = Chosen(DecryptFailReject->currentIndex(), held_.DecryptFailReject);
  held_.DecryptFailRejectTo = S(DecryptFailRejectTo->text());
  held_.EncRules = Chosen(TUserSets::ItemIndex(*EncRules), held_.EncRules);
  held_.SendRules = Chosen(TUserSets::ItemIndex(*SendRules), held_.SendRules);
  held_.SendReject = Chosen(SendReject->currentIndex(), held_.SendReject);
  held_.SendRejectTo = S(SendRejectTo->text());
  held_.WhichKey = Chosen(TUserSets::ItemIndex(*WhichKey), held_.WhichKey);
  held_.DefinedKey = S(DefinedKey->text());
  held_.WhenKey = Chosen(TUserSets::ItemIndex(*WhenKey), held_.WhenKey);
  held_.OutReceipts = Chosen(TUserSets::ItemIndex(*OutReceipts), held_.OutReceipts);
  held_.InReceipts = Chosen(TUserSets::ItemIndex(*InReceipts), held_.InReceipts);
  held_.AddWarning = IncludeWarning->isChecked();
  // The memo is split once and both forms are encoded from the same lines, so that they carry the
  // same warning.
  const std::vector<std::string> lines = MemoLines(S(WarningText->toPlainText()));
  held_.WarningPlain = EncodeWarningPlain(lines);
  held_.WarningHTML = EncodeWarningHTML(lines);
}

// Stores the edited policy under the name in PolicyName rather than the name of the selected row,
// because the two differ after a policy has been added.
void TPolicyPage::UpdatePolicyClick() {
  if (!PolicyBox->currentItem() || !Open() || !MayEdit()) return;
  CopyControls();
  // The buttons go off before the save and come back only if it raises.
  SetEditing(false);
  try {
    engine_.SavePolicy(held_, S(PolicyName->text()));
  } catch (const std::exception& error) {
    // Nothing was stored: the edits stay pending.
    SetEditing(true);
    // The error's own text is shown, so what SavePolicy raises should be readable to a person.
    engine_.Ui().MessageBox(error.what(), kTitle, TMsgButtons::OK);
  }
}

// Fills the controls from held_ again without asking the engine, which drops edits that are still
// only in the controls.
void TPolicyPage::CancelPolicyClick() { SetPolicyData(); }

// Asks for a name and puts a fresh policy under it into the editor. Nothing is stored until Update
// is clicked.
void TPolicyPage::AddPolicyClick() {
  if (!Open() || !MayEdit()) return;
  std::string name;
  // If the person backs out of the question, the policy shown and any pending edits stay as they
  // are.
  if (!engine_.Ui().PromptText(kAddPolicyTitle, kAddPolicyPrompt, false, name)) return;
  PolicyName->setText(Q(name));
  // A new policy starts from nothing but the warning of the one shown before.
  TPolicy fresh;
  // The warning comes from held_, not from the memo, so warning text typed but not yet stored is
  // not carried over.
  fresh.AddWarning = held_.AddWarning;
  fresh.WarningPlain = held_.WarningPlain;
  fresh.WarningHTML = held_.WarningHTML;
  held_ = fresh;
  SetPolicyData();
  // Has to follow SetPolicyData, which turns editing off; the new policy can then be stored
  // without any further edit.
  SetEditing(true);
}

}  // namespace tesser
