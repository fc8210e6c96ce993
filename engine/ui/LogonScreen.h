#pragma once
// TLogonScreen: the dialog in which a user picks a name and types a password. The engine's build closes
// as cancelled after a minute without input; the desktop's waits without limit and keeps a task-bar entry.
#include <QDialog>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/LogonController.h"
#include "engine/ui/QtPulseTimer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tesser {

enum class TLogonVariant { Engine, Desktop };

class TLogonScreen : public QDialog {
 public:
  static constexpr char kCaption[] = "QOR TesserMail Logon";

  explicit TLogonScreen(QWidget* parent = nullptr, TLogonVariant variant = TLogonVariant::Engine,
                        std::chrono::milliseconds timeout = TLogonController::DefaultTimeout);
  ~TLogonScreen() override;

  TLogonController& Controller() { return *controller_; }
  // The inactivity timer; none in the desktop's build.
  const TQtPulseTimer* Timeout() const { return timer_.get(); }

  // The users offered, with the entry equal to `selected` chosen (else the first).
  void SetUsers(const std::vector<std::string>& users, const std::string& selected);
  void SetTexts(const std::string& valid_until, const std::string& version, const std::string& product);
  std::string UserId() const { return controller_->UserId(); }
  std::string Password() const { return controller_->Password(); }
  void ClearPassword();

  QLabel& ValidUntil() const { return *valid_until_; }
  QLabel& Version() const { return *version_; }
  QLabel& Product() const { return *product_; }
  QComboBox& Userid() const { return *userid_; }
  QLineEdit& PasswordEdit() const { return *password_; }
  QPushButton& LogonButton() const { return *logon_; }
  QPushButton& CancelButton() const { return *cancel_; }
  QCheckBox& AutoStartUp() const { return *auto_start_up_; }

  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void AutoStartUpClicked(bool checked);

  std::unique_ptr<TQtPulseTimer> timer_;
  std::unique_ptr<TLogonController> controller_;
  QLabel* valid_until_;
  QLabel* version_;
  QLabel* product_;
  QComboBox* userid_;
  QLineEdit* password_;
  QPushButton* logon_;
  QPushButton* cancel_;
  QCheckBox* auto_start_up_;
};

// The password edit echoes "*" for every character typed.
void EchoStars(QLineEdit& edit);

}  // namespace tesser
