#pragma once
// Typed readers of the WS.INI keys that several programs of the suite read, so that every program reads
// them alike. Each reader takes its caller's default: the programs disagree on some of them on purpose
// (the proxy's routers default COMMTYPE to 5, its queue gate to 3).
#include <cstdint>
#include <string>

#include "platform/IniFile.h"

namespace tesser {

class TSuiteSettings {
 public:
  explicit TSuiteSettings(IniFile ini) : ini_(std::move(ini)) {}
  const IniFile& Ini() const { return ini_; }

  // [WORKSTATION] DEBUG: the debug log level of the proxy's routers and queue.
  std::int32_t DebugLevel(std::int32_t default_level) const;
  // [WORKSTATION] COMMTYPE, clamped to 0..5 (a value outside would give negative time-outs).
  std::int32_t CommType(std::int32_t default_type) const;
  // [DESKTOP] TIMEOUT in minutes; negative values read as 0 (never).
  std::int32_t AutoLogoffMinutes(std::int32_t default_minutes) const;
  // [POSTGLASSER] UseMAPI and EncryptMAPI.
  bool UseMapi(bool default_value) const;
  bool EncryptMapi(bool default_value) const;
  // [WORKSTATION] MSGFOLDER with "\" read as "/" and ending in "/"; default_folder when empty.
  std::string MessageFolder(const std::string& default_folder) const;

  // --- Per connection of the proxy's routers ---------------------------------------------------------
  // [WorkStation] QOAUTHTEXT.
  bool AuthTextAttachment(bool default_value) const;
  // [UNLOAD] UNLOAD: the remote unload keyword, as written ("NO" turns it off).
  std::string UnloadKeyword() const;
  // [DNS] Server1, Server2, Timeout (seconds) and Banner.
  std::string DnsServer1() const;
  std::string DnsServer2() const;
  std::int32_t DnsTimeout() const;
  std::string DnsBanner() const;
  // [WORKSTATION] SMTPGateway.
  bool SmtpGateway() const;

  // --- Start-up of the proxy -------------------------------------------------------------------------
  // [StartUp] StartUp: log the service session on at start (True when the key is missing). The settings
  // dialog shows and writes the same key.
  bool LogOnAtStart() const;
  void SetLogOnAtStart(bool value);
  // [WORKSTATION] EnableSMTP / EnablePOP3 / EnableIMAP (service "SMTP", "POP3" or "IMAP").
  bool ServiceEnabled(const std::string& service, bool default_value) const;
  // [WORKSTATION] SMTP / POP3 / IMAP: the listening port as text.
  std::string ServicePort(const std::string& service, const std::string& default_port) const;
  // [WorkStation] MaxSessions: how many connections the proxy serves at once; below 1 reads as the default.
  std::int32_t MaxSessions(std::int32_t default_sessions) const;
  // [WorkStation] IdleTimeout in minutes: a session without a byte either way for so long is closed;
  // 0 turns it off, negative values read as the default.
  std::int32_t IdleTimeoutMinutes(std::int32_t default_minutes) const;

 private:
  IniFile ini_;
};

// The outgoing-mail folder of the proxy and the viewer: MSGFOLDER, else the program folder + "Messages/".
std::string MessageFolder(const TSuiteSettings& settings);

}  // namespace tesser
