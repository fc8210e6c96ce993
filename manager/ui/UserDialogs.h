#pragma once
// The users page's dialogs: TSecurityLevel (the access byte as eight check boxes), TPasswordForm (a new
// user's password, typed twice) and TchgPass (old, new and confirmed password). Each only shows and
// checks what is typed (UserDialogModels); the page stores. Main thread only.
#include <QDialog>
#include <array>
#include <optional>

#include "manager/UserDialogModels.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tesser {

class TSecurityLevel : public QDialog {
 public:
  explicit TSecurityLevel(QWidget* parent = nullptr);
  void SetLevelChecks(std::int32_t level);
  std::int32_t GetLevelFromChecks() const;

  std::array<QCheckBox*, 8> Checks{};
  QPushButton* Ok;
  QPushButton* Cancel;
};

class TPasswordForm : public QDialog {
 public:
  explicit TPasswordForm(const QString& caption, QWidget* parent = nullptr);
  // The password once "&New" closed the dialog with both edits equal.
  const std::optional<std::string>& Password() const { return password_; }

  QLineEdit* NewPass;
  QLineEdit* ConfirmPass;
  QPushButton* New;
  QPushButton* Cancel;

 private:
  void PassOKClick();
  std::optional<std::string> password_;
};

class TchgPass : public QDialog {
 public:
  explicit TchgPass(QWidget* parent = nullptr);
  // Empties the three edits and names the user, as each showing does.
  void Prepare(const QString& user);
  // Both passwords once "OK" closed the dialog.
  const std::optional<TPasswordChange>& Change() const { return change_; }

  QLabel* uName;
  QLineEdit* OPass;
  QLineEdit* NPass;
  QLineEdit* CPass;
  QPushButton* Ok;
  QPushButton* Cancel;

 private:
  void BitBtn1Click();
  std::optional<TPasswordChange> change_;
};

}  // namespace tesser
