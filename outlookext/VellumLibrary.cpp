/*
 * Reads the extension's settings, writes the debug log and shows the error dialog. LoadSettings
 * sets the log path and switch first, because LogHeader, LogInfo and LogError all end in
 * LogAppendLine, which does nothing while the switch is off. It then fills the secure class, the
 * marker address and the client's compose command. Registry errors end as a stored reason or a
 * logged text instead of an exception.
 */
#include "outlookext/VellumLibrary.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "platform/IniFile.h"
#include "platform/PathNames.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"

namespace tesser {
namespace {

// The install folder as the set-up program wrote it, read directly: a folder of the running program would
// be the mail client's. "" with the reason in problem when there is none.
std::string InstallFolder(std::string& problem) {
  try {
    Registry user(RootKey::HKEY_CURRENT_USER);
    if (!user.OpenKeyReadOnly(kCurrentVersionKey)) {
      problem = "Could not read TesserMail data from registry";
      return {};
    }
    // The type is checked before the value is read as a string, and an empty string counts as no
    // path.
    if (user.GetDataType("exePath") != RegDataType::rdString || user.ReadString("exePath").empty()) {
      problem = "Could not retrieve TesserMail Exe path";
      return {};
    }
    return FromStoredPath(user.ReadString("exePath"));
  } catch (const std::exception&) {
    problem = "Could not read TesserMail data from registry";
    return {};
  }
}

bool DebugSwitchOn(const std::string& folder) {
  try {
    // A missing entry reads as the default 0, and a value other than 1 also leaves the log off.
    return IniFile(ResolveExisting(folder, "ws.ini")).ReadInteger("WORKSTATION", "DEBUG", 0) == 1;
  } catch (const std::exception&) {
    return false;
  }
}

// Loops because write may take fewer bytes than given: with 60 of 100 taken, remove_prefix leaves
// 40 for the next round. An interrupted call is repeated; another error, or 0 bytes taken, drops
// the rest.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void TVellumLibrary::LoadSettings() {
  int steps = 0;
  std::string problem;
  const std::string folder = InstallFolder(problem);
  load_problem_ = problem;
  if (!folder.empty()) {
    log_path_ = JoinPath(folder, kVellumLogName);
    logging_on_ = DebugSwitchOn(folder);
    ++steps;
  }

  LogHeader("Outlook started");
  secure_class_ = kSecureMessageClass;
  marker_address_ = kTesserMarkerAddress;
  ++steps;

  can_launch_ = false;
  compose_command_.clear();
  // Stays null when the command could be built. The text goes to the log, while the user sees one
  // general message.
  const char* failure = nullptr;
  try {
    Registry machine(RootKey::HKEY_LOCAL_MACHINE);
    if (!machine.OpenKeyReadOnly(kOutlookAppPathKey))
      failure = "Registry open failed";
    else if (machine.GetDataType("") != RegDataType::rdString || machine.ReadString("").empty())
      failure = "Registry query failed";
    else
      compose_command_ = {FromStoredPath(machine.ReadString("")), "-c", secure_class_};
  } catch (const std::exception&) {
    failure = "Registry open failed";
  }
  if (failure != nullptr) {
    LogError(failure);
    ShowErrorDialog("Could not initiate TesserMail forms");
  } else {
    can_launch_ = true;
    ++steps;
  }

  // The three steps are the folder, the fixed names and the client's path, so one failure leaves
  // at most 2.
  if (steps == 3) LogInfo("Outlook DLL initialised successfully");
}

void TVellumLibrary::LogAppendLine(std::string_view text) const {
  if (!logging_on_) return;
  // Opened and closed for each line, so no descriptor is held between lines; O_APPEND puts each
  // write at the file's current end.
  const int fd = ::open(log_path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string line(text);
  line += "\r\n";
  WriteAll(fd, line);
  ::close(fd);
}

void TVellumLibrary::LogError(std::string_view text) const {
  if (!logging_on_) return;
  LogAppendLine("ERROR - " + std::string(text));
}

void TVellumLibrary::LogHeader(std::string_view text) const {
  if (!logging_on_) return;
  std::string record(44, '-');
  record += "\r\n";
  record += text;
  record += " - ";
  // Here nn gives the minutes, since mm is the month.
  record += FormatDateTime("mm/dd/yy hh:nn:ss", clock_());
  LogAppendLine(record);
}

void TVellumLibrary::ShowErrorDialog(const char* message, IExchExtCallback* callback) const {
  if (callback == nullptr) {
    desktop_.ShowMessage(message, kErrorDialogCaption, MessageIcon::Error);
    return;
  }
  IHostWindow* window = nullptr;
  if (Failed(callback->GetWindow(&window)) || window == nullptr) {
    LogError("Get Outlook window failed");
    return;
  }
  window->ShowMessage(message, kErrorDialogCaption, MessageIcon::Error);
}

}  // namespace tesser
