#pragma once
// What the wizard asks of the person at the installation. The Qt program answers with its message boxes
// and dialogs, setup-headless from its answer file, tests from a script.
#include <optional>
#include <string>
#include <string_view>

namespace tesser {

enum class TOkCancelIgnore { OK, Cancel, Ignore };

class ISetupPrompts {
 public:
  virtual ~ISetupPrompts() = default;
  // A message with only an OK button.
  virtual void Message(std::string_view text) = 0;
  // True for Yes.
  virtual bool AskYesNo(std::string_view text) = 0;
  // True for OK.
  virtual bool AskOkCancel(std::string_view text) = 0;
  virtual TOkCancelIgnore AskOkCancelIgnore(std::string_view text) = 0;
  // An input box: True with the typed text in value on OK, False (value untouched) on Cancel.
  virtual bool InputBox(std::string_view title, std::string_view prompt, std::string& value) = 0;
  // A save dialog starting in the folder with the file name; the chosen name, nullopt on Cancel.
  virtual std::optional<std::string> SaveFileName(std::string_view title, std::string_view file_name,
                                                  std::string_view folder) = 0;
  // An open dialog with the default name and the filters ("name|patterns|name|patterns"); the chosen file,
  // nullopt on Cancel. Where nobody can choose a file, nothing is chosen.
  virtual std::optional<std::string> OpenFileName(std::string_view /*default_name*/, std::string_view /*filters*/) {
    return std::nullopt;
  }
  // The advice for Calypso-family mail programs, shown modally.
  virtual void CalyTimeout() = 0;
};

// The advice's text, as its form shows it.
inline constexpr char kCalyTimeoutText[] =
    "You have selected a Letterbox or Calypso client, we recommend that for improved performance that you "
    "set the default timeout to 7200 seconds. Below is an illustration of the Letterbox/Calypso property "
    "sheet where this change should be made.";

}  // namespace tesser
