#pragma once
// TNewFTPForm ("Create New FTP Account"): the fields of a new secure FTP account, its default encryption
// key from the two-root key tree, and the way to its server (a network proxy's address and port, or a
// dial-up profile, of which there are none here). "&OK" is offered, and becomes the default, only while
// the form is complete (see NewFTPFieldsComplete); it adds the account (see AcceptNewFTPAccount). Made
// for each use and shown modally; nothing here raises.
#include <QDialog>
#include <string>

#include "desktop/FtpForms.h"
#include "desktop/KeyTree.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tesser {

class TKeyTreeView;

class TNewFTPForm final : public QDialog {
 public:
  static constexpr int kWidth = 420;
  static constexpr int kHeight = 580;

  // caption: the window title the program gives ("... New FTP Account").
  TNewFTPForm(TFTPAccounts& accounts, TDesktopFileSet& files, IDesktopMessages& messages,
              const std::string& caption = "Create New FTP Account", QWidget* parent = nullptr);

  // The form's contents as the account operations take them.
  TNewFTPFields Fields() const;
  // The "&OK" step.
  void Accept();

  QLineEdit& NameBox() const { return *name_; }
  QLineEdit& ServerBox() const { return *server_; }
  QLineEdit& RootBox() const { return *root_; }
  QLineEdit& LoginBox() const { return *login_; }
  QLineEdit& PasswordBox() const { return *password_; }
  QLineEdit& DefaultKeyBox() const { return *default_key_; }
  TKeyTreeView& KeyTree() const { return *key_tree_; }
  QRadioButton& NetworkRadio() const { return *network_; }
  QRadioButton& DialUpRadio() const { return *dial_up_; }
  QLineEdit& ProxyBox() const { return *proxy_; }
  QLineEdit& PortBox() const { return *port_; }
  QComboBox& ProfileList() const { return *profile_; }
  QPushButton& OkButton() const { return *ok_; }
  QPushButton& CancelButton() const { return *cancel_; }

 private:
  void Check();
  void ChoiceChanged();

  TFTPAccounts& accounts_;
  TDesktopFileSet& files_;
  IDesktopMessages& messages_;
  TKeyNodeTree keys_;
  std::string key_line_;

  QLineEdit* name_;
  QLineEdit* server_;
  QLineEdit* root_;
  QLineEdit* login_;
  QLineEdit* password_;
  QCheckBox* secure_files_;
  QLineEdit* default_key_;
  TKeyTreeView* key_tree_;
  QRadioButton* network_;
  QRadioButton* dial_up_;
  QLineEdit* proxy_;
  QLineEdit* port_;
  QComboBox* profile_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace tesser
