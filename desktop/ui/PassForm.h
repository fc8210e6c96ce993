#pragma once
// TPassForm: the desktop program's password box. "&OK" is offered only while something is typed, so
// Enter in an empty box cancels. Made for each use and shown modally; nothing here raises.
#include <QDialog>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tesser {

class TPassForm final : public QDialog {
 public:
  static constexpr int kWidth = 360;
  static constexpr int kHeight = 170;

  explicit TPassForm(QWidget* parent = nullptr);

  QLabel& PassLabel() const { return *pass_label_; }
  QLineEdit& PassEdit() const { return *pass_edit_; }
  QPushButton& OkButton() const { return *ok_; }
  QPushButton& CancelButton() const { return *cancel_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Changed();

  QLabel* pass_label_;
  QLineEdit* pass_edit_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

// A password box with the caption and prompt: the typed text after "&OK", nullopt after "&Cancel" or the
// close box.
std::optional<std::string> AskPassword(QWidget* parent, const std::string& caption,
                                       const std::string& prompt);

}  // namespace tesser
