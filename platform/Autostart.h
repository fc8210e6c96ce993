#pragma once
// Programs started at logon. The value lives where the suite has always kept it, in HKEY_LOCAL_MACHINE
// "Software\Microsoft\Windows\CurrentVersion\Run" (or "...\RunOnce", which runs once and is then gone);
// what a Linux desktop really starts is the XDG autostart entry $XDG_CONFIG_HOME/autostart/<name>.desktop,
// which a "Run" value always has beside it. Both are written and removed together. A "RunOnce" value has
// no entry: nothing on the desktop would delete it after the run.
//
// Failure contract: WriteAutostart raises ERegistryException or ESettingsFileError when the registry or the
// entry cannot be written (a value whose entry failed is taken out again), and EAutostartError for a name
// or command it refuses; DeleteAutostart and
// ReadAutostart never raise (a missing key, value or entry is not an error).
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace tesser {

TM_DECLARE_EXCEPTION(EAutostartError, Exception);

enum class TAutostartKind { Run, RunOnce };

inline constexpr char kRunKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kRunOnceKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// The registry value holds at most this many characters of the command.
inline constexpr std::size_t kAutostartCommandCap = 500;

// Writes the value name = program (cut to kAutostartCommandCap) and, for Run, the entry whose Exec starts
// the program. A name that is empty or holds "/", "\" or a control character is refused, as is a program
// that is not an absolute path.
void WriteAutostart(TAutostartKind kind, std::string_view name, const std::string& program);
// Deletes the value and, for Run, the entry. True when the value was there.
bool DeleteAutostart(TAutostartKind kind, std::string_view name);
// The stored command; empty when there is none.
std::string ReadAutostart(TAutostartKind kind, std::string_view name);

// $XDG_CONFIG_HOME/autostart/ + name + ".desktop".
std::string AutostartEntryPath(std::string_view name);
// One argument of a desktop entry's Exec line, quoted and escaped so that a launcher hands the program
// exactly this argument back.
std::string DesktopExecArgument(std::string_view argument);

}  // namespace tesser
