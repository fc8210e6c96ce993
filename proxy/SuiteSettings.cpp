/*
 * Reads the suite's settings from the INI object it holds, with one method per key so that
 * section, key name and range rule stand in one place. A missing key gives the default, which
 * comes from the caller or is fixed here. Numbers out of range are either pulled to the nearest
 * limit or replaced by the default, depending on the setting.
 */
#include "proxy/SuiteSettings.h"

#include <algorithm>

#include "platform/PathNames.h"
#include "platform/ProgramFolder.h"

namespace tesser {

std::int32_t TSuiteSettings::DebugLevel(std::int32_t default_level) const {
  return ini_.ReadInteger("WORKSTATION", "DEBUG", default_level);
}

std::int32_t TSuiteSettings::CommType(std::int32_t default_type) const {
  // The clamp covers the caller's default as well as the stored number: a stored 9 reads as 5, and
  // -2 as 0.
  return std::clamp(ini_.ReadInteger("WORKSTATION", "COMMTYPE", default_type), 0, 5);
}

std::int32_t TSuiteSettings::AutoLogoffMinutes(std::int32_t default_minutes) const {
  return std::max(0, ini_.ReadInteger("DESKTOP", "TIMEOUT", default_minutes));
}

std::int32_t TSuiteSettings::MaxSessions(std::int32_t default_sessions) const {
  const std::int32_t sessions = ini_.ReadInteger("WorkStation", "MaxSessions", default_sessions);
  // Zero counts as unusable here, unlike in IdleTimeoutMinutes, where it is a setting of its own.
  // The default is returned unchecked, so the caller must pass at least 1.
  return sessions < 1 ? default_sessions : sessions;
}

std::int32_t TSuiteSettings::IdleTimeoutMinutes(std::int32_t default_minutes) const {
  const std::int32_t minutes = ini_.ReadInteger("WorkStation", "IdleTimeout", default_minutes);
  return minutes < 0 ? default_minutes : minutes;
}

bool TSuiteSettings::UseMapi(bool default_value) const {
  return ini_.ReadBool("POSTGLASSER", "UseMAPI", default_value);
}

bool TSuiteSettings::EncryptMapi(bool default_value) const {
  return ini_.ReadBool("POSTGLASSER", "EncryptMAPI", default_value);
}

std::string TSuiteSettings::MessageFolder(const std::string& default_folder) const {
  std::string folder = FromStoredPath(ini_.ReadString("WORKSTATION", "MSGFOLDER", ""));
  if (folder.empty()) folder = default_folder;
  // Callers can append a file name directly. The empty check also keeps an empty default empty; a
  // lone "/" would name the root folder.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

bool TSuiteSettings::AuthTextAttachment(bool default_value) const {
  return ini_.ReadBool("WorkStation", "QOAUTHTEXT", default_value);
}

std::string TSuiteSettings::UnloadKeyword() const { return ini_.ReadString("UNLOAD", "UNLOAD", "NO"); }

std::string TSuiteSettings::DnsServer1() const { return ini_.ReadString("DNS", "Server1", ""); }

std::string TSuiteSettings::DnsServer2() const { return ini_.ReadString("DNS", "Server2", ""); }

std::int32_t TSuiteSettings::DnsTimeout() const { return ini_.ReadInteger("DNS", "Timeout", 30); }

std::string TSuiteSettings::DnsBanner() const {
  // A stored banner replaces the whole text, including the SMTP reply code 220 at its start.
  return ini_.ReadString("DNS", "Banner", "220 TesserMail Relay Server");
}

bool TSuiteSettings::SmtpGateway() const { return ini_.ReadBool("WORKSTATION", "SMTPGateway", false); }

bool TSuiteSettings::LogOnAtStart() const { return ini_.ReadBool("StartUp", "StartUp", true); }

void TSuiteSettings::SetLogOnAtStart(bool value) { ini_.WriteBool("StartUp", "StartUp", value); }

bool TSuiteSettings::ServiceEnabled(const std::string& service, bool default_value) const {
  return ini_.ReadBool("WORKSTATION", "Enable" + service, default_value);
}

std::string TSuiteSettings::ServicePort(const std::string& service, const std::string& default_port) const {
  // The text is returned as stored, without a check that it is a number or a valid port.
  return ini_.ReadString("WORKSTATION", service, default_port);
}

std::string MessageFolder(const TSuiteSettings& settings) {
  return settings.MessageFolder(JoinPath(ProgramFolder(), "Messages/"));
}

}  // namespace tesser
