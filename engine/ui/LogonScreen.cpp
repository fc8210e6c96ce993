/*
 * Builds the logon dialog and ties its widgets to a TLogonController, which holds the state. User
 * input reaches the controller through signals; SetUsers and ClearPassword update both sides
 * themselves and block the signals meanwhile. Both buttons end in accept or reject, which settle
 * the controller's outcome before QDialog closes. The Engine variant has an inactivity timer,
 * while the Desktop variant waits without limit and gets a TNoTask.
 */
#include "engine/ui/LogonScreen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "engine/ui/LogonArtwork.h"
#include "engine/ui/NoTask.h"
#include "engine/ui/WindowPlacement.h"

namespace tesser {

namespace {

constexpr int kPictureSize = 56;

QLabel* Picture(const QPixmap& pixmap, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(pixmap);
  return label;
}

}  // namespace

void EchoStars(QLineEdit& edit) {
  // Password mode hides the text; the style sheet then sets the character shown, 42 being the code
  // of '*'.
  edit.setEchoMode(QLineEdit::Password);
  edit.setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}

// For the Desktop variant timer_ is empty, so the controller gets a null pointer and its timer
// calls do nothing. For the Engine variant the time-out already runs from here, before the dialog
// shows.
TLogonScreen::TLogonScreen(QWidget* parent, TLogonVariant variant, std::chrono::milliseconds timeout)
    : QDialog(parent),
      timer_(variant == TLogonVariant::Engine ? std::make_unique<TQtPulseTimer>() : nullptr),
      controller_(std::make_unique<TLogonController>(timer_.get(), timeout)),
      valid_until_(new QLabel(this)),
      version_(new QLabel(this)),
      product_(new QLabel(this)),
      userid_(new QComboBox(this)),
      password_(new QLineEdit(this)),
      logon_(new QPushButton(QStringLiteral("Logon"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      auto_start_up_(new QCheckBox(QStringLiteral("Logon at System start up"), this)) {
  setWindowTitle(QString::fromUtf8(kCaption));
  // CustomizeWindowHint turns off the default title-bar buttons and WindowTitleHint brings back
  // the bare caption.
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // The controller has already cancelled when this runs, so the base class's reject is enough.
  controller_->OnTimedOut = [this] { QDialog::reject(); };

  QFont heading = version_->font();
  heading.setBold(true);
  heading.setPointSizeF(heading.pointSizeF() * 1.3);
  version_->setFont(heading);
  auto* tm = new QLabel(QStringLiteral("TM"), this);
  QFont small = tm->font();
  small.setPointSizeF(small.pointSizeF() * 0.7);
  tm->setFont(small);
  tm->setAlignment(Qt::AlignTop);
  EchoStars(*password_);
  // Lets Enter in the password field press Logon.
  logon_->setDefault(true);

  auto* title = new QHBoxLayout;
  title->addWidget(version_);
  title->addWidget(tm);
  title->addStretch();
  auto* texts = new QVBoxLayout;
  texts->addLayout(title);
  texts->addWidget(product_);
  texts->addWidget(valid_until_);
  auto* header = new QHBoxLayout;
  header->addWidget(Picture(PadlockPicture(kPictureSize), this));
  header->addLayout(texts, 1);
  header->addWidget(Picture(KeyPicture(kPictureSize), this));

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("User"), this), 0, 0);
  fields->addWidget(userid_, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("Password"), this), 1, 0);
  fields->addWidget(password_, 1, 1);
  fields->setColumnStretch(1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(auto_start_up_);
  buttons->addStretch();
  buttons->addWidget(logon_);
  buttons->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(header);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  setFixedWidth(380);

  QObject::connect(userid_, &QComboBox::currentIndexChanged, this,
                   [this](int index) { controller_->SetItemIndex(index); });
  // Picking the entry that is already current changes no index, so this signal reports it as
  // activity.
  QObject::connect(userid_, &QComboBox::activated, this, [this] { controller_->UserActivity(); });
  // Each edit hands over the whole text and restarts the time-out, so typing keeps the dialog
  // open.
  QObject::connect(password_, &QLineEdit::textChanged, this,
                   [this](const QString& text) { controller_->SetPassword(text.toStdString()); });
  // Unlike toggled, clicked does not fire for the setChecked in showEvent, so showing the dialog
  // does not write the setting back.
  QObject::connect(auto_start_up_, &QCheckBox::clicked, this,
                   [this](bool checked) { AutoStartUpClicked(checked); });
  QObject::connect(logon_, &QPushButton::clicked, this, &TLogonScreen::accept);
  QObject::connect(cancel_, &QPushButton::clicked, this, &TLogonScreen::reject);

  if (variant == TLogonVariant::Desktop) new TNoTask(this, false);  // owned by the dialog
}

TLogonScreen::~TLogonScreen() {
  // The controller stops the timer it refers to, so it goes first.
  controller_.reset();
}

void TLogonScreen::SetUsers(const std::vector<std::string>& users, const std::string& selected) {
  // The controller settles the selection first, with the first user standing in for an unknown
  // name; the box then copies its index.
  controller_->SetUsers(users);
  controller_->SelectUser(selected);
  // Refilling moves the current index. Unblocked, clear() on a filled box would report -1 and the
  // first addItem 0, so a selected second user would be lost before ItemIndex is read.
  const QSignalBlocker block(userid_);
  userid_->clear();
  for (const std::string& user : users) userid_->addItem(QString::fromStdString(user));
  userid_->setCurrentIndex(controller_->ItemIndex());
}

void TLogonScreen::SetTexts(const std::string& valid_until, const std::string& version,
                            const std::string& product) {
  controller_->ValidUntil = valid_until;
  controller_->Version = version;
  controller_->Product = product;
  valid_until_->setText(QString::fromStdString(valid_until));
  version_->setText(QString::fromStdString(version));
  product_->setText(QString::fromStdString(product));
}

void TLogonScreen::ClearPassword() {
  // Unblocked, textChanged would pass an empty password on and restart the time-out as if the user
  // had typed.
  const QSignalBlocker block(password_);
  password_->clear();
  controller_->ClearPassword();
}

void TLogonScreen::accept() {
  // The outcome must stand before QDialog::accept ends the modal loop, as the caller may read it
  // right after.
  controller_->Logon();
  QDialog::accept();
}

// Escape arrives here too, through QDialog's virtual reject, so the controller hears of it as well
// as of the button.
void TLogonScreen::reject() {
  controller_->Cancel();
  QDialog::reject();
}

void TLogonScreen::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  try {
    // Puts a reused dialog back to Cancel with a full time-out.
    controller_->Showing();
  } catch (const std::exception&) {
    // An unreadable settings file leaves the box at its default; the logon itself goes on.
  }
  auto_start_up_->setChecked(controller_->AutoStartUp());
  CentreOnScreen(*this);
  password_->setFocus();
}

void TLogonScreen::AutoStartUpClicked(bool checked) {
  // An exception must not leave a slot for Qt's event loop, so a failed write is shown here. The
  // dialog stays open, and box and controller keep the clicked state, which SetAutoStartUp stores
  // before writing.
  try {
    controller_->SetAutoStartUp(checked);
  } catch (const std::exception& e) {
    QMessageBox::warning(this, windowTitle(), QString::fromStdString(e.what()));
  }
}

}  // namespace tesser
