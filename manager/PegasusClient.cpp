/*
 * Finds Pegasus Mail accounts and rewrites the server settings in their INI files. Detection turns
 * each readable file into a record holding the original servers and appends it to the context's
 * client list. Setting and restoring reopen the file through the name kept in that record, so a
 * restore depends on what detection stored there.
 */
#include "manager/PegasusClient.h"

#include <charconv>
#include <optional>
#include <string>

#include "manager/FileClientFiles.h"
#include "platform/IniFile.h"

namespace tesser {
namespace {

constexpr char kTcpIp[] = "pegasus Mail for Windows - built-in TCP/IP Mail";
constexpr char kSmtpKey[] = "SMTP relay host for outgoing mail";
constexpr char kPop3Key[] = "Host where POP3 mail account is located";
constexpr char kPortKey[] = "TCP/IP server port";
constexpr char kTimeoutKey[] = "TCP/IP timeout value (seconds)";

std::optional<TMailClientRecord> ReadPegasus(TClientContext& context, const std::string& file,
                                             bool registered_folder) {
  try {
    const std::optional<std::string> host = ExistingHostFile(context, file);
    // A path longer than the INIFile field is refused, because the writers find the file again
    // through that field.
    if (!host || file.size() > decltype(TMailClientRecord::INIFile)::kWidth) return std::nullopt;
    const IniFile ini(*host);
    TMailClientRecord record = NewClientRecord();
    record.INIFile = file;
    record.DetectType = kDetectPegasus;
    std::string name = ini.ReadString("General", "Personal name", "No Name");
    // A missing key already gives "No Name", so the internal username is tried only when the key
    // is present with an empty value.
    if (name.empty() && !registered_folder)
      name = ini.ReadString("Pegasus Mail for Windows - Run Info", "Internal username", "");
    record.Name = name;
    record.Software = PegasusLabel(record.Name, registered_folder);
    record.Reply_Add = ini.ReadString(kTcpIp, "Alternative From: field for message", "");
    record.OrgPOP3 = ini.ReadString(kTcpIp, kPop3Key, kMissingServer);
    // A missing port is stored as an empty string, which RestorePegasus turns into 110.
    if (!registered_folder) record.OrgPOP3Port = ini.ReadString(kTcpIp, kPortKey, "");
    record.OrgSMTP = ini.ReadString(kTcpIp, kSmtpKey, kMissingServer);
    return record;
  } catch (const std::exception&) {
    return std::nullopt;  // a file that does not parse is no account we could re-route safely
  }
}

// The file and its section when both exist.
std::optional<IniFile> TcpIpSettings(TClientContext& context, const TMailClientRecord& record) {
  const std::optional<std::string> host = ExistingHostFile(context, record.INIFile);
  if (!host) return std::nullopt;
  IniFile ini(*host);
  if (!ini.SectionExists(kTcpIp)) return std::nullopt;
  return ini;
}

}  // namespace

void DetectPegasus(TClientContext& context) {
  for (const std::string& file : FindSettingsFiles(context, "PMail.ini"))
    if (std::optional<TMailClientRecord> record = ReadPegasus(context, file, false))
      context.ClientList().push_back(std::move(*record));

  try {
    Registry& registry = context.CurrentUser();
    registry.CloseKey();
    if (!registry.OpenKeyReadOnly("\\Software\\Pegasus Mail\\BaseDir")) return;
    std::string folder = SafeReadRegString(registry, "");
    registry.CloseKey();
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    // With trailing separators gone, the join below adds exactly one: "C:\PMAIL\" leads to
    // "C:\PMAIL\PMAIL.INI". A value made only of separators ends up empty and is ignored.
    if (folder.empty()) return;
    if (std::optional<TMailClientRecord> record = ReadPegasus(context, folder + "\\PMAIL.INI", true))
      context.ClientList().push_back(std::move(*record));
  } catch (const std::exception&) {
    // An unreadable registry hides the registered folder only.
  }
}

void SetPegasus(TClientContext& context, TMailClientRecord& record, int) {
  std::optional<IniFile> ini = TcpIpSettings(context, record);
  if (!ini) return;
  // The whole alias, port and all: the program splits host:port itself for SMTP.
  if (const std::string smtp = ValueToPut(record.NewSMTP); !smtp.empty())
    ini->WriteString(kTcpIp, kSmtpKey, smtp);
  // POP3 keeps host and port in separate keys: "localhost:8110" writes "localhost" and 8110.
  // Without a colon the whole text is the host and the port key stays as it was.
  if (const std::string pop3 = ValueToPut(record.NewPOP3); !pop3.empty()) {
    const std::size_t colon = pop3.find(':');
    ini->WriteString(kTcpIp, kPop3Key, pop3.substr(0, colon));
    if (colon != std::string::npos) {
      const std::string port = pop3.substr(colon + 1);
      std::int32_t value = 0;
      // The whole text has to be consumed: for "110x" the conversion stops at the "x", so end
      // falls short and the port is not written.
      const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
      // A port that is no number is not written rather than written as garbage.
      if (error == std::errc() && end == port.data() + port.size())
        ini->WriteInteger(kTcpIp, kPortKey, value);
    }
  }
  // Two hours, written even when both aliases are empty. The record does not keep the earlier
  // timeout, so RestorePegasus writes a fixed 30.
  ini->WriteInteger(kTcpIp, kTimeoutKey, 7200);
}

void RestorePegasus(TClientContext& context, TMailClientRecord& record) {
  std::optional<IniFile> ini = TcpIpSettings(context, record);
  if (!ini) return;
  if (!record.OrgSMTP.empty()) ini->WriteString(kTcpIp, kSmtpKey, record.OrgSMTP.str());
  if (!record.OrgPOP3.empty()) ini->WriteString(kTcpIp, kPop3Key, record.OrgPOP3.str());
  ini->WriteString(kTcpIp, kPortKey, record.OrgPOP3Port.empty() ? "110" : record.OrgPOP3Port.str());
  ini->WriteInteger(kTcpIp, kTimeoutKey, 30);
}

}  // namespace tesser
