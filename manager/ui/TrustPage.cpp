/*
 * Builds the trust page and fills it in three steps: a file button lists the senders, a click on a
 * sender lists its receivers, and a click on a receiver reads the pair's two tokens. shown_
 * carries the chosen file from ShowFile to the later steps, so they read the file whose senders
 * are on view. These steps open the session before they touch a widget, so a failed opening leaves
 * the page as it was. SetEditing keeps both record buttons off until someone types in a token
 * edit.
 */
#include "manager/ui/TrustPage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tesser {
namespace {

// ShowFile tests these bits in the engine's UserLevel. Level 0x13 is 0001 0011 in binary and opens
// neither file; 0x5F is 0101 1111 and opens both.
constexpr std::int32_t kPrivateTrustBit = 0x04;
constexpr std::int32_t kSharedTrustBit = 0x08;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Hands the new edit back through the reference, so one call sets both the group box and the edit
// member. The caption lasts only until ClearTokens or RecipAuthListClick sets another title.
QGroupBox* TokenPanel(const char* caption, QLineEdit*& edit) {
  auto* panel = new QGroupBox(caption);
  auto* column = new QVBoxLayout(panel);
  edit = new QLineEdit;
  column->addWidget(edit);
  return panel;
}

}  // namespace

TTrustPage::TTrustPage(TTesserMGR& engine, TSessionRecord& session, QWidget* parent)
    : QWidget(parent), engine_(engine), session_(session) {
  auto* row = new QHBoxLayout(this);
  auto* senders = new QVBoxLayout;
  senders->addWidget(new QLabel("Sender Key Reference"));
  SenderAuthList = new QListWidget;
  senders->addWidget(SenderAuthList, 1);
  MyTrust = new QPushButton("Private Trust File");
  PublicTrust = new QPushButton("Public Trust File");
  senders->addWidget(MyTrust);
  senders->addWidget(PublicTrust);
  row->addLayout(senders, 1);

  auto* receivers = new QVBoxLayout;
  receivers->addWidget(new QLabel("Receiver Key Reference"));
  RecipAuthList = new QListWidget;
  receivers->addWidget(RecipAuthList, 1);
  row->addLayout(receivers, 1);

  auto* record = new QGroupBox("Trust Record for Sender / Recipient");
  auto* record_column = new QVBoxLayout(record);
  AuthOutGoing = TokenPanel("Out Going Trust Token", AuthOutToken);
  AuthInComing = TokenPanel("In Coming Trust Token", AuthInToken);
  record_column->addWidget(AuthOutGoing);
  record_column->addWidget(AuthInComing);
  auto* buttons = new QHBoxLayout;
  AuthUpdate = new QPushButton("&Update");
  AuthReset = new QPushButton("&Reset");
  buttons->addWidget(AuthUpdate);
  buttons->addWidget(AuthReset);
  record_column->addLayout(buttons);
  record_column->addStretch();
  row->addWidget(record, 1);
  SetEditing(false);

  connect(MyTrust, &QPushButton::clicked, this, [this] { MyTrustClick(); });
  connect(PublicTrust, &QPushButton::clicked, this, [this] { PublicTrustClick(); });
  connect(SenderAuthList, &QListWidget::itemClicked, this, [this] { SenderAuthListClick(); });
  connect(RecipAuthList, &QListWidget::itemClicked, this, [this] { RecipAuthListClick(); });
  // textEdited reports typing but not setText, so loading or clearing the tokens leaves the record
  // buttons disabled. Both edits share one handler because either change enables the same two
  // buttons.
  connect(AuthOutToken, &QLineEdit::textEdited, this, [this] { AuthOutTokenChange(); });
  connect(AuthInToken, &QLineEdit::textEdited, this, [this] { AuthOutTokenChange(); });
  connect(AuthReset, &QPushButton::clicked, this, [this] { AuthResetClick(); });
  connect(AuthUpdate, &QPushButton::clicked, this, [this] { AuthUpdateClick(); });
}

void TTrustPage::SetEditing(bool on) {
  AuthUpdate->setEnabled(on);
  AuthReset->setEnabled(on);
}

void TTrustPage::ClearTokens() {
  AuthOutGoing->setTitle("");
  AuthOutToken->clear();
  AuthInComing->setTitle("");
  AuthInToken->clear();
}

bool TTrustPage::ShowFile(TTrustFile file) {
  const std::int32_t bit = file == kPrivateTrust ? kPrivateTrustBit : kSharedTrustBit;
  // The session comes first, since the level is read only once it is open. Both tests stand before
  // the first clear, which is what lets a false result mean that nothing changed.
  if (!engine_.OpenSession(session_) || (engine_.UserLevel & bit) == 0) return false;
  SenderAuthList->clear();
  RecipAuthList->clear();
  ClearTokens();
  SetEditing(false);
  shown_ = file;
  const auto& sections =
      file == kPrivateTrust ? engine_.GetTrustSections() : engine_.GetSharedTrustSections();
  for (const std::string& section : sections) SenderAuthList->addItem(Q(section));
  return true;
}

bool TTrustPage::MyTrustClick() { return ShowFile(kPrivateTrust); }

bool TTrustPage::PublicTrustClick() { return ShowFile(kSharedTrust); }

void TTrustPage::SenderAuthListClick() {
  // Receivers and tokens belong to the sender clicked before, so they are cleared before the new
  // sender's entries are read from the shown file.
  if (!SenderAuthList->currentItem() || !engine_.OpenSession(session_)) return;
  RecipAuthList->clear();
  ClearTokens();
  SetEditing(false);
  for (const std::string& entry :
       engine_.GetTrustEntries(shown_, SenderAuthList->currentItem()->text().toStdString()))
    RecipAuthList->addItem(Q(entry));
}

// A result other than 0 gives an empty string, so a missing direction shows as an empty edit and
// not as an error.
std::string TTrustPage::Token(const std::string& section, const std::string& key) {
  std::string value;
  if (engine_.ReadTrustEntry(shown_ == kSharedTrust, value, section, key) != 0) return "";
  return value;
}

void TTrustPage::RecipAuthListClick() {
  if (!SenderAuthList->currentItem() || !RecipAuthList->currentItem() || !engine_.OpenSession(session_))
    return;
  const std::string sender = SenderAuthList->currentItem()->text().toStdString();
  const std::string receiver = RecipAuthList->currentItem()->text().toStdString();
  // The two directions are separate entries of the same file with section and key swapped. For
  // sender A and receiver B, the outgoing token is key B in section A and the incoming one is key
  // A in section B.
  AuthOutGoing->setTitle(Q(sender + "/" + receiver));
  AuthOutToken->setText(Q(Token(sender, receiver)));
  AuthInComing->setTitle(Q(receiver + "/" + sender));
  AuthInToken->setText(Q(Token(receiver, sender)));
  SetEditing(false);
}

void TTrustPage::AuthOutTokenChange() { SetEditing(true); }

void TTrustPage::AuthResetClick() {
  // The buttons go off first, because RecipAuthListClick returns early without a selection or a
  // session. Otherwise it reads both tokens again, which drops what was typed.
  SetEditing(false);
  RecipAuthListClick();
}

void TTrustPage::AuthUpdateClick() {
  // The tokens are only shown: an edited one is not written back.
  SetEditing(false);
  engine_.OpenSession(session_);
}

}  // namespace tesser
