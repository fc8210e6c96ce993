/*
 * Carries the settings pages' values between plain structs and one WS.INI, with the file name as
 * the sole state kept between calls. A mapping is stored as two mirrored entries, local address to
 * server in [OutMapServer] and server to local address in [InMapServer], and its options and extra
 * command are filed under the same local key. StoreMapping and StoreAccess replace what is stored
 * by removing the old entries and writing new ones, so their refusals run before the first
 * removal. Addresses are split at the first colon for editing and joined again for storing.
 */
#include "manager/CommSettings.h"

#include <algorithm>

#include "manager/LoopbackMap.h"
#include "platform/AsciiText.h"
#include "platform/IniFile.h"
#include "proxy/SuiteSettings.h"

namespace tesser {
namespace {

constexpr char kOutMap[] = "OutMapServer";
constexpr char kInMap[] = "InMapServer";
constexpr char kSendType[] = "SendType";
constexpr char kEtrn[] = "ETRNString";
constexpr char kWorkstation[] = "Workstation";
constexpr char kDns[] = "DNS";
constexpr char kAllowed[] = "ACCESS ALLOWED";
constexpr char kDenied[] = "ACCESS DENY";
// Default with which DeleteProxyMapping recognises a key that is not stored. LoadMapping uses
// kNoProxy instead, because its default is shown in the editor.
constexpr char kNoMapping[] = "NONE";

// Does not return: it raises, so the code after a call runs only for text that passed the key
// test.
void RefuseKey(std::string_view what, std::string_view text) {
  throw EIniFileException(
      "The " + std::string(what) + " \"" + std::string(text) +
      "\" can not be stored: it may not be empty, hold \"=\", nor start with \"[\" or \";\"");
}

bool Blank(std::string_view line) { return TrimBlanks(line).empty(); }

}  // namespace

std::pair<std::string, std::string> SplitAddress(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return {std::string(text), kAllPorts};
  return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

// Undoes SplitAddress, except that "host:" comes back as "host", since an empty port counts as
// "ALL". The comparison is by exact case, so a port of "all" would be appended.
std::string ComposeAddress(std::string_view address, std::string_view port) {
  if (port.empty() || port == kAllPorts) return std::string(address);
  return std::string(address) + ":" + std::string(port);
}

std::vector<std::string> TCommSettings::MappingKeys() const { return IniFile(file_).ReadSection(kOutMap); }

TProxyMapping TCommSettings::LoadMapping(std::string_view key) const {
  const IniFile ini(file_);
  TProxyMapping mapping;
  std::tie(mapping.LocalProxy, mapping.LocalPort) = SplitAddress(key);
  // The fallback holds no colon, so a key that is not stored loads as server "No Proxy" with port
  // "ALL".
  std::tie(mapping.RemoteProxy, mapping.RemotePort) = SplitAddress(ini.ReadString(kOutMap, key, kNoProxy));
  mapping.SendType = ini.ReadInteger(kSendType, key, 0);
  mapping.AdditionalSMTP = ini.ReadString(kEtrn, key, "");
  return mapping;
}

bool TCommSettings::StoreMapping(std::string_view old_key, const TProxyMapping& mapping) {
  const std::string remote = ComposeAddress(mapping.RemoteProxy, mapping.RemotePort);
  const std::string local = ComposeAddress(mapping.LocalProxy, mapping.LocalPort);
  // Deleting comes first: everything that could stop the store is checked before it.
  if (mapping.LocalProxy.empty() || Blank(local)) return false;
  if (!IsStorableServerKey(TrimBlanks(local))) RefuseKey("local address", local);
  // An empty server is accepted: the local address is then stored with an empty value and gets no
  // [InMapServer] entry, as a key may not be empty.
  if (!remote.empty() && !IsStorableServerKey(TrimBlanks(remote))) RefuseKey("server", remote);
  // The explicit length 3 keeps the NUL in the set; built from the literal alone, the view would
  // end before it.
  if (mapping.AdditionalSMTP.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    throw EIniFileException("The additional SMTP command must be one line");
  // Must precede the writes: when the local address is unchanged, deleting afterwards would remove
  // the new entry. It also clears the reverse entry of a server that is being replaced.
  if (!old_key.empty()) DeleteProxyMapping(old_key);
  IniFile ini(file_);
  ini.WriteString(kOutMap, local, remote);
  if (!remote.empty()) ini.WriteString(kInMap, remote, local);
  ini.WriteInteger(kSendType, local, mapping.SendType);
  ini.WriteString(kEtrn, local, mapping.AdditionalSMTP);
  return true;
}

void TCommSettings::DeleteProxyMapping(std::string_view key) {
  IniFile ini(file_);
  // Read before the key is deleted, because this value is what names the reverse entry.
  const std::string remote = ini.ReadString(kOutMap, key, kNoMapping);
  if (remote == kNoMapping) return;
  ini.DeleteKey(kOutMap, key);
  ini.DeleteKey(kInMap, remote);
}

TPortSettings TCommSettings::LoadPorts() const {
  const TSuiteSettings settings{IniFile(file_)};
  // The struct's own initial values serve as the fallbacks, so the defaults stand in one place.
  const TPortSettings defaults;
  TPortSettings ports;
  ports.SMTPPort = settings.ServicePort("SMTP", defaults.SMTPPort);
  ports.POP3Port = settings.ServicePort("POP3", defaults.POP3Port);
  ports.IMAP4Port = settings.ServicePort("IMAP", defaults.IMAP4Port);
  ports.EnableSMTP = settings.ServiceEnabled("SMTP", defaults.EnableSMTP);
  ports.SMTPGateway = settings.SmtpGateway();
  ports.EnablePOP3 = settings.ServiceEnabled("POP3", defaults.EnablePOP3);
  ports.EnableIMAP = settings.ServiceEnabled("IMAP", defaults.EnableIMAP);
  ports.DNS1 = settings.DnsServer1();
  ports.DNS2 = settings.DnsServer2();
  // Limited on loading too, as the file may hold any number: 5 loads as 15 and 300 as 60.
  ports.DNSTimeout = std::clamp(settings.DnsTimeout(), kMinDnsTimeout, kMaxDnsTimeout);
  return ports;
}

void TCommSettings::StorePorts(const TPortSettings& ports) {
  IniFile ini(file_);
  ini.WriteString(kWorkstation, "SMTP", ports.SMTPPort);
  ini.WriteString(kWorkstation, "POP3", ports.POP3Port);
  ini.WriteString(kWorkstation, "IMAP", ports.IMAP4Port);
  ini.WriteBool(kWorkstation, "EnableSMTP", ports.EnableSMTP);
  ini.WriteBool(kWorkstation, "SMTPGateway", ports.SMTPGateway);
  ini.WriteBool(kWorkstation, "EnablePOP3", ports.EnablePOP3);
  ini.WriteBool(kWorkstation, "EnableIMAP", ports.EnableIMAP);
  ini.WriteString(kDns, "Server1", ports.DNS1);
  ini.WriteString(kDns, "Server2", ports.DNS2);
  ini.WriteInteger(kDns, "Timeout", std::clamp(ports.DNSTimeout, kMinDnsTimeout, kMaxDnsTimeout));
}

// With the default settings this gives "ALL", "25", "110"; IMAP is off, so "143" is left out.
std::vector<std::string> TCommSettings::LocalPortChoices(const TPortSettings& ports) {
  std::vector<std::string> choices{kAllPorts};
  if (ports.EnableSMTP) choices.push_back(ports.SMTPPort);
  if (ports.EnablePOP3) choices.push_back(ports.POP3Port);
  if (ports.EnableIMAP) choices.push_back(ports.IMAP4Port);
  return choices;
}

TAccessLists TCommSettings::LoadAccess() const {
  const IniFile ini(file_);
  return {ini.ReadSection(kAllowed), ini.ReadSection(kDenied)};
}

void TCommSettings::StoreAccess(const TAccessLists& lists) {
  // Both lists are checked before either section is erased, so a bad line in Deny also leaves the
  // stored Allow entries alone.
  for (const auto* list : {&lists.Allow, &lists.Deny})
    for (const std::string& line : *list)
      if (!Blank(line) && !IsStorableServerKey(TrimBlanks(line))) RefuseKey("address", line);
  IniFile ini(file_);
  // Writing alone would leave entries that are gone from the lists, hence the erasing.
  ini.EraseSection(kAllowed);
  ini.EraseSection(kDenied);
  for (const std::string& line : lists.Allow)
    if (!Blank(line)) ini.WriteString(kAllowed, line, "ALLOW");
  for (const std::string& line : lists.Deny)
    if (!Blank(line)) ini.WriteString(kDenied, line, "DENY");
}

TToolSettings TCommSettings::LoadTools() const {
  const TSuiteSettings settings{IniFile(file_)};
  TToolSettings tools;
  tools.CommType = settings.CommType(0);
  // The file holds a level and the box a switch: a stored 3 shows as on, and WriteDebug stores
  // just on or off.
  tools.Debug = settings.DebugLevel(0) != 0;
  tools.UseMapi = settings.UseMapi(false);
  tools.EncryptMapi = settings.EncryptMapi(false);
  tools.StandardView = settings.Ini().ReadBool("TWGR", "StandardView", true);
  return tools;
}

void TCommSettings::WriteCommType(std::int32_t type) {
  IniFile(file_).WriteInteger("WORKSTATION", "COMMTYPE", type);
}
void TCommSettings::WriteDebug(bool on) { IniFile(file_).WriteBool("WORKSTATION", "DEBUG", on); }
void TCommSettings::WriteUseMapi(bool on) { IniFile(file_).WriteBool("POSTGLASSER", "UseMAPI", on); }
void TCommSettings::WriteEncryptMapi(bool on) { IniFile(file_).WriteBool("POSTGLASSER", "EncryptMAPI", on); }
void TCommSettings::WriteStandardView(bool on) { IniFile(file_).WriteBool("TWGR", "StandardView", on); }

}  // namespace tesser
