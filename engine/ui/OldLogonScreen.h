#pragma once
// TOldLogonScreen: picks a user of the previous program version, and that user's password, before the
// user's old key files are imported.
#include <QDialog>

#include "engine/ui/BrowseFolder.h"
#include "engine/ui/OldLogonController.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tesser {

class TOldLogonScreen : public QDialog {
 public:
  explicit TOldLogonScreen(QWidget* parent = nullptr);

  TOldLogonController& Controller() { return controller_; }
  TBrowseFolder& BF1() { return bf1_; }

  // Runs the showing steps (asking for the folder, reading the users); False when the dialog closes at
  // once as cancelled. exec() calls it first.
  bool Prepare();
  int exec() override;

  QLabel& Version() const { return *version_; }
  QLabel& Product() const { return *product_; }
  QComboBox& Userid() const { return *userid_; }
  QLineEdit& PasswordEdit() const { return *password_; }
  QPushButton& LogonButton() const { return *logon_; }
  QPushButton& CancelButton() const { return *cancel_; }

  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TOldLogonController controller_;
  TBrowseFolder bf1_;
  QLabel* version_;
  QLabel* product_;
  QComboBox* userid_;
  QLineEdit* password_;
  QPushButton* logon_;
  QPushButton* cancel_;
};

}  // namespace tesser
