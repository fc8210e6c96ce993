#pragma once
// TNewPrivateKey: the dialog in which a user describes a new own key.
#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/NewPrivateKeyModel.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QPlainTextEdit;
class QPushButton;

namespace tesser {

class TNewPrivateKey : public QDialog {
 public:
  static constexpr char kCaption[] = "Create New Private Key";

  // today: where the expiry counts from.
  explicit TNewPrivateKey(QWidget* parent = nullptr, TDateTime today = Date());

  TNewPrivateKeyModel& Model() { return model_; }

  // The known owners, the known addresses and the policies (the first one selected).
  void SetChoices(const std::vector<std::string>& owners, const std::vector<std::string>& addresses,
                  const std::vector<std::string>& policies);

  // Shows the dialog modally; the answers when confirmed.
  std::optional<TNewKeyAnswers> Ask();

  QComboBox& Entity() const { return *entity_; }
  QComboBox& Etype() const { return *etype_; }
  QComboBox& SelectPolicy() const { return *select_policy_; }
  QDateEdit& Expires() const { return *expires_; }
  QButtonGroup& KeyStrength() const { return *key_strength_; }
  QComboBox& SelectEmail() const { return *select_email_; }
  QPlainTextEdit& Aliases() const { return *aliases_; }
  QPushButton& BitBtn1() const { return *ok_; }
  QPushButton& BitBtn2() const { return *cancel_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Message(const TNewKeyMessage& message);
  void KeyStrengthClicked(int index);
  void Confirm();
  void ShowAliases();

  TNewPrivateKeyModel model_;
  QComboBox* entity_;
  QComboBox* etype_;
  QComboBox* select_policy_;
  QDateEdit* expires_;
  QButtonGroup* key_strength_;
  QComboBox* select_email_;
  QPlainTextEdit* aliases_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace tesser
