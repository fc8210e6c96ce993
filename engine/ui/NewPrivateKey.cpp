/*
 * Builds the dialog for a new key and keeps its widgets and a TNewPrivateKeyModel in step. User
 * edits go straight into the model through signal handlers, so the model holds the answers at any
 * moment and Ask reads them from there, not from the widgets. In the other direction, SetChoices
 * and showEvent copy model state into the widgets, with signals blocked where a refill would
 * overwrite the model. OK passes through Confirm, which closes the dialog only when the model has
 * no objection.
 */
#include "engine/ui/NewPrivateKey.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "engine/ui/WindowPlacement.h"

namespace tesser {

namespace {

// Only year, month and day cross between the two date types, so a time of day is not carried into
// the edit or back.
QDate ToQDate(TDateTime date) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  return QDate(year, month, day);
}

TDateTime FromQDate(QDate date) { return EncodeDate(date.year(), date.month(), date.day()); }

// Clearing a box and adding its first item change the current index, and in an editable box the
// text too. With signals blocked, these passing states don't reach the model; the caller must set
// the final selection or text itself.
void Fill(QComboBox& box, const std::vector<std::string>& items) {
  const QSignalBlocker block(&box);
  box.clear();
  for (const std::string& item : items) box.addItem(QString::fromStdString(item));
}

QLabel* Caption(const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); }

}  // namespace

TNewPrivateKey::TNewPrivateKey(QWidget* parent, TDateTime today)
    : QDialog(parent),
      model_(today),
      entity_(new QComboBox(this)),
      etype_(new QComboBox(this)),
      select_policy_(new QComboBox(this)),
      expires_(new QDateEdit(this)),
      key_strength_(new QButtonGroup(this)),
      select_email_(new QComboBox(this)),
      aliases_(new QPlainTextEdit(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QString::fromUtf8(kCaption));

  entity_->setEditable(true);
  entity_->setInsertPolicy(QComboBox::NoInsert);
  // The items keep the order of kEntityTypes, because the handler below passes the row number to
  // the model as the entity type index.
  for (std::string_view type : TNewPrivateKeyModel::kEntityTypes)
    etype_->addItem(QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size())));
  Fill(*select_policy_, model_.Policies());
  // Date only, in the long form, with English names whatever the locale.
  expires_->setLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
  expires_->setDisplayFormat(QStringLiteral("dddd, d MMMM yyyy"));
  expires_->setCalendarPopup(true);
  expires_->setDate(ToQDate(model_.Expires));
  select_email_->setEditable(true);
  select_email_->setInsertPolicy(QComboBox::NoInsert);
  aliases_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ok_->setDefault(true);

  auto* strength_box = new QGroupBox(QStringLiteral("Select Key Type"), this);
  auto* strength_layout = new QVBoxLayout(strength_box);
  for (std::size_t i = 0; i < TNewPrivateKeyModel::kKeyStrengths.size(); ++i) {
    const std::string_view text = TNewPrivateKeyModel::kKeyStrengths[i];
    auto* button =
        new QRadioButton(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), strength_box);
    // The button id is the index into kKeyStrengths. KeyStrengthClicked and showEvent both rely on
    // this.
    key_strength_->addButton(button, static_cast<int>(i));
    strength_layout->addWidget(button);
  }
  // Checking a button from code doesn't emit idClicked, so no message can appear here.
  key_strength_->button(0)->setChecked(true);

  auto* fields = new QGridLayout;
  fields->addWidget(Caption("Key Belongs to:", this), 0, 0);
  fields->addWidget(entity_, 1, 0);
  fields->addWidget(Caption("Entity Type", this), 0, 1);
  fields->addWidget(etype_, 1, 1);
  fields->addWidget(Caption("Select Key Security Policy", this), 2, 0);
  fields->addWidget(select_policy_, 3, 0);
  fields->addWidget(Caption("Key Expires On", this), 2, 1);
  fields->addWidget(expires_, 3, 1);
  fields->setColumnStretch(0, 1);
  fields->setColumnStretch(1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(strength_box);
  layout->addWidget(Caption("Select from known Email addresses ", this));
  layout->addWidget(select_email_);
  layout->addWidget(Caption("or add new addresses by typing below. (one address per line)", this));
  layout->addWidget(aliases_);
  layout->addLayout(buttons);
  resize(460, 560);

  // The handlers are connected after the widgets have their first values, so that filling them
  // doesn't write to the model.
  QObject::connect(entity_, &QComboBox::editTextChanged, this,
                   [this](const QString& text) { model_.Entity = text.toStdString(); });
  QObject::connect(etype_, &QComboBox::currentIndexChanged, this,
                   [this](int index) { model_.SetEntityTypeIndex(index); });
  QObject::connect(select_policy_, &QComboBox::currentIndexChanged, this,
                   [this](int index) { model_.SetPolicyIndex(index); });
  QObject::connect(expires_, &QDateEdit::dateChanged, this,
                   [this](QDate date) { model_.Expires = FromQDate(date); });
  QObject::connect(key_strength_, &QButtonGroup::idClicked, this,
                   [this](int index) { KeyStrengthClicked(index); });
  // textActivated fires when the user picks an entry, not when code sets the index, so SetChoices
  // adds no address. The model appends the address first and ShowAliases then shows the whole text
  // again.
  QObject::connect(select_email_, &QComboBox::textActivated, this, [this](const QString& address) {
    model_.SelectEmail(address.toStdString());
    ShowAliases();
  });
  // Typed text replaces the model's copy at each change, so a later pick from the address list is
  // appended to what the user typed.
  QObject::connect(aliases_, &QPlainTextEdit::textChanged, this,
                   [this] { model_.Aliases = aliases_->toPlainText().toStdString(); });
  QObject::connect(ok_, &QPushButton::clicked, this, [this] { Confirm(); });
  QObject::connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TNewPrivateKey::SetChoices(const std::vector<std::string>& owners,
                                const std::vector<std::string>& addresses,
                                const std::vector<std::string>& policies) {
  model_.Owners = owners;
  model_.Addresses = addresses;
  // This comes before the policy box is filled, since the model puts its default policy in place
  // of an empty list.
  model_.SetPolicies(policies);
  Fill(*entity_, owners);
  // Filling an editable box leaves the first owner in its text field while the model knows nothing
  // of it. Writing the model's text back keeps both equal: with an empty Entity the field is empty
  // too, and the user must pick or type an owner.
  entity_->setEditText(QString::fromStdString(model_.Entity));
  Fill(*select_email_, addresses);
  // Filling selects the first address; -1 removes that, so no address looks chosen before the user
  // picks one.
  select_email_->setCurrentIndex(-1);
  Fill(*select_policy_, model_.Policies());
  select_policy_->setCurrentIndex(model_.PolicyIndex());
}

// Cancelling gives nullopt, but the model keeps what was entered: owner, entity type, policy and
// expiry are still there at the next Ask.
std::optional<TNewKeyAnswers> TNewPrivateKey::Ask() {
  if (exec() != QDialog::Accepted) return std::nullopt;
  return model_.Answers();
}

void TNewPrivateKey::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // This resets the key kind and the aliases, so values set for these two before the dialog is
  // shown are lost. The next two calls bring the widgets in line with the reset model.
  model_.Showing();
  key_strength_->button(model_.KeyStrengthIndex())->setChecked(true);
  ShowAliases();
  CentreOnScreen(*this);
}

void TNewPrivateKey::ShowAliases() {
  // The text comes from the model, so textChanged must not send it back there.
  const QSignalBlocker block(aliases_);
  aliases_->setPlainText(QString::fromStdString(model_.Aliases));
  // With the cursor at the end, typing goes on after the last address.
  aliases_->moveCursor(QTextCursor::End);
}

void TNewPrivateKey::Message(const TNewKeyMessage& message) {
  const QString title =
      message.title.empty() ? QApplication::applicationName() : QString::fromStdString(message.title);
  QMessageBox::information(this, title, QString::fromStdString(message.text));
}

void TNewPrivateKey::KeyStrengthClicked(int index) {
  // An unsupported kind stays selected after its message; Confirm refuses it again if the user
  // presses OK without changing it.
  if (const auto message = model_.SelectKeyStrength(index)) Message(*message);
}

void TNewPrivateKey::Confirm() {
  if (const auto message = model_.Confirm()) {
    Message(*message);
    // The focus moves only when the owner is missing. For an unsupported key kind it stays where
    // it was.
    if (model_.Entity.empty()) entity_->setFocus();
    return;
  }
  accept();
}

}  // namespace tesser
