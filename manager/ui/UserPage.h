#pragma once
// The manager's users page: the user list, the held user's level, policy, address and key folders, and
// the buttons that add, delete, store and reset users, change passwords and edit user settings. The
// widgets only show TUserPageController's state and pass clicks on; TQtUserPageDialogs shows the page's
// dialogs. Main thread only.
#include <QWidget>
#include <memory>

#include "manager/UserPageController.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tesser {

inline constexpr char kLevelNeedsAdministrator[] = "Only a user at level 255 may change a level";

class TSecurityLevel;
class TchgPass;

// The dialogs as a person sees them; parent is the window they belong to.
class TQtUserPageDialogs : public IUserPageDialogs {
 public:
  explicit TQtUserPageDialogs(QWidget* parent);
  ~TQtUserPageDialogs() override;

  std::optional<std::int32_t> AskLevel(std::int32_t level) override;
  std::optional<std::string> AskNewPassword(const std::string& caption) override;
  std::optional<TPasswordChange> AskPasswordChange(const std::string& user) override;
  bool EditUserSettings(TUserSettingsEdit& values) override;
  std::optional<std::string> ChooseDataFile(const std::string& folder) override;

 private:
  QWidget* parent_;
  // The level and password-change dialogs live as long as the window; the new-password one is made
  // for each question.
  std::unique_ptr<TSecurityLevel> security_level_;
  std::unique_ptr<TchgPass> chg_pass_;
};

class TUserPage : public QWidget {
 public:
  // dialogs: nullptr gives the Qt dialogs.
  TUserPage(TTesserMGR& engine, TSessionRecord& session, bool standard_view,
            IUserPageDialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~TUserPage() override;

  TUserPageController& Controller() { return *controller_; }
  // UserButtonClick: fills the list; false when the logon was cancelled.
  bool ShowUsers();
  void SetStandardView(bool standard_view) { controller_->SetStandardView(standard_view); }
  // Shows the controller's state.
  void Refresh();

  QListWidget* UserList;
  QLabel* UserLogonName;
  QPushButton* ULevel;
  QLabel* UPolicy;
  QComboBox* SelectPolicy2;
  QLineEdit* UDefaultEmail;
  QPushButton* UPersonalDB;
  QPushButton* USharedDB;
  QGroupBox* SharedDbPanel;
  QPushButton* AddUser;
  QPushButton* DelUser;
  QPushButton* UpdateUser;
  QPushButton* ResetUser;
  QPushButton* UserSettings;
  QPushButton* Cpassword;
  QPushButton* ChangeSecLevel;
  QPushButton* ChangePolicy2;
  QPushButton* ChangeEmail;
  QPushButton* ChangePrivKeys;
  QPushButton* ChangeAuth;

 private:
  std::unique_ptr<TQtUserPageDialogs> own_dialogs_;
  std::unique_ptr<TUserPageController> controller_;
  bool refreshing_ = false;
};

}  // namespace tesser
