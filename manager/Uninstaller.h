#pragma once
// The uninstall: disables the suite (the proxy stopped, no start at logon, every mail program given its
// own servers back) or removes it completely (then also the start-menu group, the data, message, table,
// temporary and program folders, and the suite's registry entries). The one place where the manager
// deletes files and registry keys; what it deletes in folders named by settings goes through
// DeleteFolderFiles (SystemControl.h), which refuses the user's own folders.
//
// The steps run in a fixed order, each under its caption; the window answers the questions and shows
// the captions through the hooks. Programs are started through DefaultCommandRunner() and never waited
// for. Failure contract: nothing raises; a missing file, folder, key or value, or a program that cannot
// start, is skipped.
#include <chrono>
#include <functional>
#include <string>

namespace tesser {

enum class TUninstallChoice { Disable = 0, Remove = 1 };
enum class TUninstallResult { Cancelled, Disabled, Removed };

inline constexpr char kFullRemovalQuestion[] =
    "After uninstalling you will not be able to decrypt any files or messages\r\nthat has been encrypted "
    "using TesserMail. Are you sure you wish to continue";
inline constexpr char kCloseMailProgramsText[] =
    "Please Close all Email Programs that are currently open.\r\nTo continue Click OK";
inline constexpr char kDisabledText[] = "TesserMail has been Disabled";
inline constexpr char kServiceName[] = "Tessermail Root Service";
inline constexpr char kUninstallKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\UnInstall";
inline constexpr char kDefaultGroupName[] = "TesserMail 3";

struct TUninstallHooks {
  // The full-removal question: true for Yes.
  std::function<bool()> ConfirmFullRemoval = [] { return true; };
  // The message asking to close the mail programs, answered with OK.
  std::function<void()> AskToCloseMailPrograms = [] {};
  // The buttons are disabled, the choice hidden and the progress shown.
  std::function<void()> ShowProgress = [] {};
  // One step's caption; the window shows it and lets pending events run.
  std::function<void(const std::string&)> Progress = [](const std::string&) {};
  // Lets pending events run during the wait before the service is removed.
  std::function<void()> ProcessEvents = [] {};
  std::function<std::chrono::steady_clock::time_point()> Now = [] { return std::chrono::steady_clock::now(); };
};

// The pause between stopping the service and removing it.
inline constexpr std::chrono::seconds kServiceStopPause{10};

// program_folder: the installation (its WS.INI and folders), ending in "/".
TUninstallResult Uninstall(const std::string& program_folder, TUninstallChoice choice, const TUninstallHooks& hooks);

}  // namespace tesser
