#pragma once
// The proxy and the suite as the system page and the uninstall see them: whether the proxy runs on this
// installation and stopping it, its start at logon ("TesserMail 3" in the Run key, with its autostart
// entry), and emptying the suite's folders.
//
// Failure contract: SetRunValue raises as WriteAutostart (platform/Autostart.h); the others never raise.
#include <chrono>
#include <string>
#include <string_view>

namespace tesser {

// The value that starts the proxy at logon.
inline constexpr char kRunValueName[] = "TesserMail 3";
// How long a stop waits for each proxy of the installation to let go of its name.
inline constexpr std::chrono::milliseconds kProxyStopTimeout{30000};

// Thin wrappers over Autostart: once chooses RunOnce over Run.
void SetRunValue(std::string_view name, const std::string& program, bool once);
bool DeleteRunValue(std::string_view name, bool once);
// True when the value exists with a non-empty text.
bool HasRunValue(std::string_view name, bool once);

// True while a proxy of the installation in program_folder (any of its modes) holds its name.
bool TaskRunning(const std::string& program_folder);
// Asks every proxy of the installation to quit and waits for each at most timeout. True when none runs
// afterwards.
bool StopProxy(const std::string& program_folder, std::chrono::milliseconds timeout = kProxyStopTimeout);

// Deletes the regular files and links directly in folder (never following a link, never entering a
// sub-folder), then the folder itself when that leaves it empty; every failure is ignored. A folder it
// must never empty is refused, and nothing happens: one that is not absolute, a link, "/", a mount root,
// the home folder or one above it, an XDG base or user folder, or the Programs folder. False when refused
// or missing.
bool DeleteFolderFiles(const std::string& folder);

}  // namespace tesser
