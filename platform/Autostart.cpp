#include "platform/Autostart.h"

#include <unistd.h>

#include <filesystem>

#include "platform/PathNames.h"
#include "platform/Registry.h"
#include "platform/SettingsFile.h"
#include "platform/XdgFolders.h"

namespace tesser {
namespace {

const char* KeyOf(TAutostartKind kind) { return kind == TAutostartKind::Run ? kRunKey : kRunOnceKey; }

bool HasControlCharacter(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

void CheckName(std::string_view name) {
  if (name.empty() || HasControlCharacter(name) || name.find_first_of("/\\") != std::string_view::npos)
    throw EAutostartError("Not a name for a program started at logon: \"" + std::string(name) + "\"");
}

// An entry's string values escape the backslash (the desktop entry's own escape level).
std::string StringValue(std::string_view text) {
  std::string value;
  for (const char c : text) {
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

std::string EntryText(std::string_view name, const std::string& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + StringValue(name) + "\n"
         "Exec=" + DesktopExecArgument(program) + "\n"
         "Terminal=false\n";
}

}  // namespace

std::string AutostartEntryPath(std::string_view name) {
  return JoinPath(JoinPath(XdgConfigHome(), "autostart"), std::string(name) + ".desktop");
}

std::string DesktopExecArgument(std::string_view argument) {
  // Reserved characters make the launcher split or interpret an argument; such an argument is quoted, and
  // inside the quotes ", `, $ and \ take a backslash.
  const bool quoted = argument.empty() || argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string_view::npos;
  std::string exec = quoted ? "\"" : "";
  for (const char c : argument) {
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) exec += '\\';
    exec += c;
    if (c == '%') exec += '%';  // a lone % would start a field code
  }
  if (quoted) exec += '"';
  return StringValue(exec);
}

void WriteAutostart(TAutostartKind kind, std::string_view name, const std::string& program) {
  CheckName(name);
  if (!program.starts_with('/') || HasControlCharacter(program))
    throw EAutostartError("Not a program to start at logon: \"" + program + "\"");
  Registry registry(RootKey::HKEY_LOCAL_MACHINE);
  registry.OpenKey(KeyOf(kind), true);
  registry.WriteString(name, program.substr(0, kAutostartCommandCap));
  if (kind == TAutostartKind::RunOnce) return;

  const std::string entry = AutostartEntryPath(name);
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(entry).parent_path(), ignored);
  const std::string text = EntryText(name, program);
  try {
    UpdateSettingsFile(entry, [&](const std::string&) { return text; });
  } catch (...) {
    // A value whose entry could not be written would claim a start at logon that never happens.
    registry.DeleteValue(name);
    throw;
  }
}

bool DeleteAutostart(TAutostartKind kind, std::string_view name) {
  bool deleted = false;
  try {
    Registry registry(RootKey::HKEY_LOCAL_MACHINE);
    if (registry.OpenKey(KeyOf(kind), false)) deleted = registry.DeleteValue(name);
  } catch (const ESettingsFileError&) {
    // An unreadable registry holds nothing we could delete.
  }
  if (kind == TAutostartKind::Run && !name.empty() && name.find_first_of("/\\") == std::string_view::npos)
    ::unlink(AutostartEntryPath(name).c_str());
  return deleted;
}

std::string ReadAutostart(TAutostartKind kind, std::string_view name) {
  try {
    Registry registry(RootKey::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(KeyOf(kind)) || registry.GetDataType(name) != RegDataType::rdString) return "";
    return registry.ReadString(name);
  } catch (const ESettingsFileError&) {
    return "";
  }
}

}  // namespace tesser
