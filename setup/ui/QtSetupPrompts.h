#pragma once
// The wizard's questions as the Qt program asks them: message boxes, an input box, the save dialog and
// the Calypso advice form, over the window given. Main thread only.
#include "setup/SetupPrompts.h"

class QWidget;

namespace tesser {

class TQtSetupPrompts final : public ISetupPrompts {
 public:
  explicit TQtSetupPrompts(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  void Message(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  bool AskOkCancel(std::string_view text) override;
  TOkCancelIgnore AskOkCancelIgnore(std::string_view text) override;
  bool InputBox(std::string_view title, std::string_view prompt, std::string& value) override;
  std::optional<std::string> SaveFileName(std::string_view title, std::string_view file_name,
                                          std::string_view folder) override;
  std::optional<std::string> OpenFileName(std::string_view default_name, std::string_view filters) override;
  void CalyTimeout() override;

 private:
  QWidget* parent_;
};

}  // namespace tesser
