/*
 * Connects the users page's widgets to TUserPageController and shows its dialogs. A click or an
 * edit goes to the controller, which holds the state, and Refresh then copies that state back into
 * the widgets, so handlers do not set the shown values themselves. When the controller needs an
 * answer from the person, it asks through IUserPageDialogs, by default the Qt version here.
 * refreshing_ tells the list's handler that a row change comes from Refresh and not from the
 * person.
 */
#include "manager/ui/UserPage.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "manager/ui/UserDialogs.h"
#include "proxy/ui/UserSets.h"

namespace tesser {
namespace {

QPushButton* PanelButton() {
  auto* panel = new QPushButton;
  panel->setFlat(true);
  panel->setStyleSheet("text-align: left");
  // The right button clears the panel.
  panel->setContextMenuPolicy(Qt::CustomContextMenu);
  return panel;
}

QPushButton* SmallButton() {
  auto* button = new QPushButton("...");
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return button;
}

}  // namespace

// Both dialogs have two owners, the Qt parent and a unique_ptr. This object must therefore be
// destroyed before the parent, which would otherwise delete them first and leave the pointers
// dangling.
TQtUserPageDialogs::TQtUserPageDialogs(QWidget* parent)
    : parent_(parent),
      security_level_(std::make_unique<TSecurityLevel>(parent)),
      chg_pass_(std::make_unique<TchgPass>(parent)) {}

// Defined here because the header only declares the two dialog classes, and unique_ptr needs their
// full types to delete them.
TQtUserPageDialogs::~TQtUserPageDialogs() = default;

// The boxes are set from level at each call, so ticks left from an earlier, cancelled showing do
// not come back.
std::optional<std::int32_t> TQtUserPageDialogs::AskLevel(std::int32_t level) {
  security_level_->SetLevelChecks(level);
  if (security_level_->exec() != QDialog::Accepted) return std::nullopt;
  return security_level_->GetLevelFromChecks();
}

std::optional<std::string> TQtUserPageDialogs::AskNewPassword(const std::string& caption) {
  TPasswordForm form(QString::fromStdString(caption), parent_);
  // The form is local to the call, so typed passwords do not carry over to the next question.
  // Password holds a value once exec has returned Accepted.
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.Password();
}

std::optional<TPasswordChange> TQtUserPageDialogs::AskPasswordChange(const std::string& user) {
  chg_pass_->Prepare(QString::fromStdString(user));
  if (chg_pass_->exec() != QDialog::Accepted) return std::nullopt;
  return chg_pass_->Change();
}

bool TQtUserPageDialogs::EditUserSettings(TUserSettingsEdit& values) {
  TUserSets dialog(parent_);
  // The values are given by position, so this order must match the fields of TUserSetsValues.
  dialog.SetValues({values.Options, values.PassShare, values.StartLogon, values.AutoLogoff});
  // A cancel returns before values is touched, so the caller's settings stay as they were.
  if (dialog.exec() != QDialog::Accepted) return false;
  const TUserSetsValues chosen = dialog.Values();
  values.Options = chosen.Options;
  values.PassShare = chosen.PassShare;
  values.StartLogon = chosen.StartLogon;
  values.AutoLogoff = chosen.AutoLogoff;
  return true;
}

std::optional<std::string> TQtUserPageDialogs::ChooseDataFile(const std::string& folder) {
  QFileDialog dialog(parent_, "Select a TesserMail Data file.", QString::fromStdString(folder),
                     "TesserMail Config Files (*.DAT)");
  dialog.setDefaultSuffix("DAT");
  // AnyFile also takes a name that does not exist yet, so the caller must not expect a file at the
  // returned path. The default suffix is for names typed without one.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.selectFile("*.DAT");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

TUserPage::TUserPage(TTesserMGR& engine, TSessionRecord& session, bool standard_view,
                     IUserPageDialogs* dialogs, QWidget* parent)
    : QWidget(parent) {
  // The page owns dialogs only when none are given; those passed in must outlive it. Its own are
  // members, so they are destroyed before the QWidget base deletes its children, as
  // TQtUserPageDialogs requires.
  if (!dialogs) {
    own_dialogs_ = std::make_unique<TQtUserPageDialogs>(this);
    dialogs = own_dialogs_.get();
  }
  controller_ = std::make_unique<TUserPageController>(engine, session, *dialogs, standard_view);

  auto* row = new QHBoxLayout(this);
  auto* users = new QGroupBox("System Users");
  auto* users_column = new QVBoxLayout(users);
  UserList = new QListWidget;
  users_column->addWidget(UserList);
  AddUser = new QPushButton("Add User");
  DelUser = new QPushButton("Delete User");
  users_column->addWidget(AddUser);
  users_column->addWidget(DelUser);
  row->addWidget(users);

  auto* details = new QGridLayout;
  details->addWidget(new QLabel("Information for User :"), 0, 0);
  UserLogonName = new QLabel;
  details->addWidget(UserLogonName, 0, 1);
  ULevel = PanelButton();
  ChangeSecLevel = SmallButton();
  details->addWidget(ULevel, 1, 1);
  details->addWidget(ChangeSecLevel, 1, 2);
  UPolicy = new QLabel;
  UPolicy->setContextMenuPolicy(Qt::CustomContextMenu);
  // The chooser shares a cell with the policy label and stays hidden until the controller opens
  // it.
  SelectPolicy2 = new QComboBox;
  SelectPolicy2->hide();
  ChangePolicy2 = SmallButton();
  auto* policy = new QHBoxLayout;
  policy->addWidget(UPolicy);
  policy->addWidget(SelectPolicy2);
  details->addLayout(policy, 2, 1);
  details->addWidget(ChangePolicy2, 2, 2);
  UDefaultEmail = new QLineEdit;
  ChangeEmail = SmallButton();
  details->addWidget(UDefaultEmail, 3, 1);
  details->addWidget(ChangeEmail, 3, 2);
  auto* databases = new QGroupBox("DataBases");
  auto* db = new QGridLayout(databases);
  // This label and the shared one are buttons so that their marked digits work as shortcuts: Alt+1
  // does the same as a click on the personal folder panel.
  auto* personal_label = new QPushButton("&1Personal");
  personal_label->setFlat(true);
  UPersonalDB = PanelButton();
  ChangePrivKeys = SmallButton();
  db->addWidget(personal_label, 0, 0);
  db->addWidget(UPersonalDB, 0, 1);
  db->addWidget(ChangePrivKeys, 0, 2);
  SharedDbPanel = new QGroupBox;
  SharedDbPanel->setFlat(true);
  auto* shared = new QHBoxLayout(SharedDbPanel);
  shared->setContentsMargins(0, 0, 0, 0);
  auto* shared_label = new QPushButton("&2 Shared");
  shared_label->setFlat(true);
  USharedDB = PanelButton();
  ChangeAuth = SmallButton();
  shared->addWidget(shared_label);
  shared->addWidget(USharedDB, 1);
  shared->addWidget(ChangeAuth);
  db->addWidget(SharedDbPanel, 1, 0, 1, 3);
  details->addWidget(databases, 4, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  UpdateUser = new QPushButton("&Update");
  ResetUser = new QPushButton("&Cancel");
  UserSettings = new QPushButton("User Settings");
  Cpassword = new QPushButton("Change Password");
  for (QPushButton* button : {UpdateUser, ResetUser, UserSettings, Cpassword}) buttons->addWidget(button);
  details->addLayout(buttons, 5, 0, 1, 3);
  details->setRowStretch(6, 1);
  row->addLayout(details, 1);

  // c refers to the object that controller_ owns, not to a local, so the handlers may keep it
  // after the constructor ends. controller_ must not be given another object later.
  TUserPageController& c = *controller_;
  // Wraps a controller call so that the widgets are refreshed after it. The returned handler takes
  // no arguments, so it fits both clicked and customContextMenuRequested, whose arguments Qt then
  // drops.
  const auto then_refresh = [this](auto call) {
    return [this, call] {
      call();
      Refresh();
    };
  };
  connect(UserList, &QListWidget::currentRowChanged, this, [this](int row) {
    // Refresh moves the current row itself when it rebuilds the list. Without this test, clearing
    // the list would select row -1 in the controller and start a Refresh inside the running one.
    if (refreshing_) return;
    controller_->SelectUser(row);
    Refresh();
  });
  connect(ULevel, &QPushButton::clicked, this, then_refresh([&c] { c.ChangeLevel(); }));
  connect(ChangeSecLevel, &QPushButton::clicked, this, then_refresh([&c] { c.ChangeLevel(); }));
  for (QPushButton* personal : {UPersonalDB, personal_label, ChangePrivKeys})
    connect(personal, &QPushButton::clicked, this, then_refresh([&c] { c.ChoosePersonalFolder(); }));
  for (QPushButton* shared_button : {USharedDB, shared_label, ChangeAuth})
    connect(shared_button, &QPushButton::clicked, this, then_refresh([&c] { c.ChooseSharedFolder(); }));
  // A right click on a folder panel clears that folder, while a left click chooses one. The policy
  // label below is cleared the same way.
  connect(UPersonalDB, &QWidget::customContextMenuRequested, this,
          then_refresh([&c] { c.ClearPersonalFolder(); }));
  connect(USharedDB, &QWidget::customContextMenuRequested, this,
          then_refresh([&c] { c.ClearSharedFolder(); }));
  connect(UPolicy, &QWidget::customContextMenuRequested, this, then_refresh([&c] { c.ClearPolicy(); }));
  // textEdited is not sent for setText, so Refresh can fill the edit without passing the address
  // back to the controller.
  connect(UDefaultEmail, &QLineEdit::textEdited, this, [this](const QString& text) {
    controller_->SetDefaultEmail(text.toStdString());
    Refresh();
  });
  // The address is edited in place, so its small button only moves the focus there.
  connect(ChangeEmail, &QPushButton::clicked, this, [this] { UDefaultEmail->setFocus(); });
  connect(ChangePolicy2, &QPushButton::clicked, this, [this] {
    controller_->OpenPolicyChooser();
    Refresh();
    // Refresh decides whether the chooser appears, so the focus can move only after it, and only
    // if the controller did open the chooser.
    if (SelectPolicy2->isVisible()) SelectPolicy2->setFocus();
  });
  // activated comes only from the person's choice, even of the entry already current, so the
  // chooser closes in that case too. The changes Refresh makes to the box do not send it.
  connect(SelectPolicy2, &QComboBox::activated, this, [this](int index) {
    controller_->LeavePolicyChooser(index);
    Refresh();
  });
  connect(UpdateUser, &QPushButton::clicked, this, then_refresh([&c] { c.Update(); }));
  connect(ResetUser, &QPushButton::clicked, this, then_refresh([&c] { c.Cancel(); }));
  connect(AddUser, &QPushButton::clicked, this, then_refresh([&c] { c.AddUser(); }));
  connect(DelUser, &QPushButton::clicked, this, then_refresh([&c] { c.DeleteUser(); }));
  // These two calls run without a Refresh. If one of them comes to change something the page
  // shows, it needs then_refresh as well.
  connect(Cpassword, &QPushButton::clicked, this, [&c] { c.ChangePassword(); });
  connect(UserSettings, &QPushButton::clicked, this, [&c] { c.EditUserSettings(); });
  Refresh();
}

TUserPage::~TUserPage() = default;

bool TUserPage::ShowUsers() {
  // The widgets are refreshed even when the controller returns false, so they match its state
  // either way.
  const bool shown = controller_->ShowPage();
  Refresh();
  return shown;
}

void TUserPage::Refresh() {
  refreshing_ = true;
  const TUserPageController& c = *controller_;
  QStringList names;
  for (const std::string& name : c.Users()) names << QString::fromStdString(name);
  QStringList listed;
  for (int i = 0; i < UserList->count(); ++i) listed << UserList->item(i)->text();
  // The list is rebuilt only when the names or their order differ, so an ordinary refresh, such as
  // one after a typed letter, leaves its items in place.
  if (listed != names) {
    UserList->clear();
    UserList->addItems(names);
  }
  // A row of -1 leaves no user current.
  UserList->setCurrentRow(c.Selected());
  UserLogonName->setText(QString::fromStdString(c.Held().Name));
  ULevel->setText(QString::fromStdString(c.LevelText()));
  UPolicy->setText(QString::fromStdString(c.PolicyText()));
  // Setting the text moves the cursor to the end. As typing also leads here, the edit is left
  // alone when it already holds the address; otherwise a letter typed in the middle would throw
  // the cursor to the end.
  if (UDefaultEmail->text().toStdString() != c.DefaultEmail())
    UDefaultEmail->setText(QString::fromStdString(c.DefaultEmail()));
  UPersonalDB->setText(QString::fromStdString(c.PersonalFolder()));
  USharedDB->setText(QString::fromStdString(c.SharedFolder()));
  UpdateUser->setEnabled(c.UpdateEnabled());
  ResetUser->setEnabled(c.UpdateEnabled());
  UserSettings->setEnabled(c.UserSettingsEnabled());
  ChangePolicy2->setEnabled(c.ChangePolicyEnabled());
  const bool levels = c.ChangeLevelEnabled();
  for (QPushButton* level : {ULevel, ChangeSecLevel}) {
    level->setEnabled(levels);
    // The tooltip explains why the buttons are off, and an empty string removes it once levels may
    // be changed.
    level->setToolTip(levels ? QString() : QString::fromUtf8(kLevelNeedsAdministrator));
  }
  SelectPolicy2->clear();
  for (const std::string& policy : c.PolicyChoices()) SelectPolicy2->addItem(QString::fromStdString(policy));
  // The index is set after the items are added, because an empty box makes its first added item
  // current by itself.
  SelectPolicy2->setCurrentIndex(c.PolicyChoice());
  SelectPolicy2->setVisible(c.PolicyChooserShown());
  refreshing_ = false;
}

}  // namespace tesser
