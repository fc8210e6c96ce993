#pragma once
// What the mail-client extension keeps for the whole library: the settings read once when it is loaded
// (LoadSettings), the debug log "TesserOL.LOG", the error dialog, and the identifiers of the last submitted
// message. The plug-in has one per process; tests make their own with a clock, a command runner and a
// desktop window of their choosing.
//
// Failure contract: nothing here raises; a setting that cannot be read leaves its feature off, a log line
// that cannot be written is dropped.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/CommandRunner.h"
#include "platform/DateTime.h"
#include "platform/ExchangeExtension.h"
#include "platform/HostWindow.h"

namespace tesser {

inline constexpr char kSecureMessageClass[] = "IPM.Note.SecureMessage";
// The blind-copy recipient that marks a message to keep out of the client's sending. Whatever composes such
// messages uses the same address.
inline constexpr char kTesserMarkerAddress[] = "TW.SecureMessage@tessermail.invalid";
inline constexpr char kVellumLogName[] = "TesserOL.LOG";
inline constexpr char kErrorDialogCaption[] = "TesserMail Error";
// The client's entry among the programs' paths, below HKEY_LOCAL_MACHINE.
inline constexpr char kOutlookAppPathKey[] =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\OUTLOOK.EXE";

class TVellumLibrary {
 public:
  explicit TVellumLibrary(CommandRunner& runner = DefaultCommandRunner(),
                          IHostWindow& desktop = DesktopWindow(), std::function<TDateTime()> clock = Now)
      : runner_(runner), desktop_(desktop), clock_(std::move(clock)) {}

  // The install folder from HKEY_CURRENT_USER, the debug switch from its WS.INI, the client's program path
  // from HKEY_LOCAL_MACHINE; each step logged. Without the client's path new messages are left to the
  // client, and the user is told once on the desktop window.
  void LoadSettings();

  // Why the install folder was not read ("" when it was): logging stays off then, so it is written nowhere.
  const std::string& LoadProblem() const { return load_problem_; }
  bool LoggingOn() const { return logging_on_; }
  const std::string& LogPath() const { return log_path_; }
  bool CanLaunch() const { return can_launch_; }
  // The client's program, "-c" and the secure class.
  const std::vector<std::string>& ComposeCommand() const { return compose_command_; }
  const std::string& SecureClass() const { return secure_class_; }
  const std::string& MarkerAddress() const { return marker_address_; }
  CommandRunner& Runner() const { return runner_; }

  // Debug log; each does nothing while logging is off.
  void LogAppendLine(std::string_view text) const;
  void LogInfo(std::string_view text) const { LogAppendLine(text); }
  void LogError(std::string_view text) const;
  // A line of 44 '-', then the text, " - " and the local "MM/DD/YY HH:MM:SS", in one write.
  void LogHeader(std::string_view text) const;

  // "TesserMail Error" with the message, on the client's window from the callback (nothing shown when it
  // gives none), or on the desktop window without a callback.
  void ShowErrorDialog(const char* message, IExchExtCallback* callback = nullptr) const;

  // The identifiers of the last submitted message, its folder and the Sent Items folder: owned copies.
  EntryId saved_message_id;
  EntryId saved_parent_id;
  EntryId saved_sent_mail_id;

 private:
  CommandRunner& runner_;
  IHostWindow& desktop_;
  std::function<TDateTime()> clock_;
  std::string load_problem_;
  bool logging_on_ = false;
  std::string log_path_;
  bool can_launch_ = false;
  std::vector<std::string> compose_command_;
  std::string secure_class_ = kSecureMessageClass;
  std::string marker_address_ = kTesserMarkerAddress;
};

}  // namespace tesser
