/*
 * Points the registry-kept mail programs at their alias servers and later puts their own servers
 * back. Each Set routine writes the record's New fields, and its Restore partner writes the Org
 * fields. The routines open existing keys through the context's shared Registry object, write to
 * the open key and close it at the end. Internet Mail takes more work, because it names subkeys
 * after servers, so those keys must be moved as well. The last function registers each pair under
 * its detection type.
 */
#include "manager/RegistryClientRouting.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/RegistryClientDetect.h"

namespace tesser {
namespace {

// Callers write only after a true result, since the write calls name a value but no key and go to
// the key that is open.
bool OpenExisting(Registry& registry, std::string_view path) {
  return registry.OpenKey("\\" + TrimRegPath(path), false);
}

// Accepts a text only when the whole of it is a number that fits 32 bits. "110" gives 110, while
// "110x", " 110", "+110", an empty text and "99999999999" give nothing.
std::optional<std::int32_t> PortNumber(std::string_view text) {
  std::int32_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars stops at the first character it cannot use without reporting an error, so the
  // comparison of end with the end of the text is what refuses "110x".
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return port;
}

// Undoes the split made at detection: "mailhost" and "2525" give "mailhost:2525", and an empty
// port gives the host without a colon.
std::string WithPort(std::string_view host, std::string_view port) {
  return port.empty() ? std::string(host) : std::string(host) + ":" + std::string(port);
}

// ---- Netscape Navigator

void WriteNavigatorServers(Registry& registry, const std::string& smtp, const std::string& pop3) {
  if (!OpenExisting(registry, std::string(kNavigatorKey) + "Services")) return;
  registry.WriteString("SMTP_Server", smtp);
  registry.WriteString("POP_Server", pop3);
}

// ---- Internet Mail: one subkey per server below POP3\ and SMTP\ of the base key

constexpr std::int32_t kInternetMailTimeout = 7200;
constexpr std::size_t kMaxPasswordBytes = 200;

// A server name as one key name: never empty, never reaching into another key.
bool IsServerKeyName(std::string_view name) { return !name.empty() && name.find('\\') == std::string::npos; }

// The base key already ends in a backslash, so "POP3" and "mailhost" give the base key followed by
// "POP3\mailhost". Callers check the server name with IsServerKeyName first.
std::string ServerKey(std::string_view protocol, std::string_view server) {
  return std::string(kInternetMailKey) + std::string(protocol) + "\\" + std::string(server);
}

// The stored POP3 password of the server's key; nothing for a missing, wrong-typed or oversized value.
std::optional<std::vector<std::uint8_t>> ReadPassword(Registry& registry, std::string_view server) {
  // The name is checked before the key is opened, because an empty server would lead to the "POP3"
  // key itself. On success that server's key stays open.
  if (!IsServerKeyName(server) || !OpenExisting(registry, ServerKey("POP3", server))) return std::nullopt;
  if (registry.GetDataType("Password") != RegDataType::rdBinary) return std::nullopt;
  std::vector<std::uint8_t> password = registry.ReadBinaryData("Password");
  // 200 bytes are still accepted; 201 count as no password, and the caller then writes none.
  if (password.size() > kMaxPasswordBytes) return std::nullopt;
  return password;
}

// Does nothing unless both names are usable. With an empty name the path would be the protocol's
// own key, and the move would concern every server below it.
void MoveServerKey(Registry& registry, std::string_view protocol, std::string_view from,
                   std::string_view to) {
  if (!IsServerKeyName(from) || !IsServerKeyName(to)) return;
  // ReadPassword may have left the very key that is to be moved open, so it is closed first.
  registry.CloseKey();
  registry.MoveKey("\\" + TrimRegPath(ServerKey(protocol, from)),
                   "\\" + TrimRegPath(ServerKey(protocol, to)));
}

// Writes to the open key, so the caller must have opened the server's key just before.
void WriteTimeouts(Registry& registry) {
  registry.WriteInteger("RecvTimeOut", kInternetMailTimeout);
  registry.WriteInteger("SendTimeOut", kInternetMailTimeout);
}

void WriteDefaultServers(Registry& registry, std::string_view smtp, std::string_view pop3) {
  if (!OpenExisting(registry, kInternetMailKey)) return;
  registry.WriteString("Default SMTP Server", smtp);
  registry.WriteString("Default POP3 Server", pop3);
}

// ---- Outlook Express: server, port and timeout values in the account's key

struct TOutlookServer {
  const char* server_value;
  const char* port_value;
  // References into the record, not copies: a row is valid only as long as the record it was built
  // from.
  const TWidthText<80>& org;
  const TWidthText<10>& org_port;
  const TWidthText<80>& alias;
};

// One row per protocol keeps re-routing and restoring on the same value names. The record must
// outlive the returned rows, so both callers use them only inside their loop.
std::vector<TOutlookServer> OutlookServers(const TMailClientRecord& record) {
  return {{"SMTP Server", "SMTP Port", record.OrgSMTP, record.OrgSMTPPort, record.NewSMTP},
          {"POP3 Server", "POP3 Port", record.OrgPOP3, record.OrgPOP3Port, record.NewPOP3},
          {"IMAP Server", "IMAP Port", record.OrgIMAP, record.OrgIMAPPort, record.NewIMAP}};
}

// Re-routing passes 7200, which is two hours, and restoring passes 180, three minutes. No IMAP
// timeout is written.
void WriteOutlookTimeouts(Registry& registry, std::int32_t seconds) {
  registry.WriteInteger("SMTP Timeout", seconds);
  registry.WriteInteger("POP3 Timeout", seconds);
}

}  // namespace

// Navigator keeps host and port in one text, so an alias such as "localhost:2525" is written whole
// and needs no splitting.
void SetNetscapeNavigator(TClientContext& context, TMailClientRecord& record, int /*n*/) {
  Registry& registry = context.CurrentUser();
  WriteNavigatorServers(registry, record.NewSMTP.str(), record.NewPOP3.str());
  // The browser hands ".qor" files to us only where it keeps a viewer table.
  if (registry.KeyExists("\\" + std::string(kNavigatorKey) + "Viewers") &&
      OpenExisting(registry, std::string(kNavigatorKey) + "Suffixes"))
    registry.WriteString("Application/QOR", "QOR");
  registry.CloseKey();
}

void RestoreNetscapeNavigator(TClientContext& context, TMailClientRecord& record) {
  Registry& registry = context.CurrentUser();
  WriteNavigatorServers(registry, WithPort(record.OrgSMTP, record.OrgSMTPPort),
                        WithPort(record.OrgPOP3, record.OrgPOP3Port));
  registry.CloseKey();
}

// INIFile holds the key path found at detection, and the two value names are those the detector
// read. If that key has gone, nothing is written.
void SetExchange(TClientContext& context, TMailClientRecord& record, int /*n*/) {
  Registry& registry = context.CurrentUser();
  if (OpenExisting(registry, record.INIFile)) {
    registry.WriteString("001e6600", record.NewPOP3);
    registry.WriteString("001e6611", record.NewSMTP);
  }
  registry.CloseKey();
}

void RestoreExchange(TClientContext& context, TMailClientRecord& record) {
  Registry& registry = context.CurrentUser();
  if (OpenExisting(registry, record.INIFile)) {
    registry.WriteString("001e6600", record.OrgPOP3);
    registry.WriteString("001e6611", record.OrgSMTP);
  }
  registry.CloseKey();
}

// The order matters: read the password under the old server name, move the keys, then write
// password and timeouts under the alias names, and last name the aliases as default servers.
void SetInternetMail(TClientContext& context, TMailClientRecord& record, int n) {
  record.SubClient = n;
  Registry& registry = context.CurrentUser();
  // This must come before the move, after which the key is no longer found under the old name.
  const auto password = ReadPassword(registry, record.OrgPOP3);
  MoveServerKey(registry, "POP3", record.OrgPOP3, record.NewPOP3);
  MoveServerKey(registry, "SMTP", record.OrgSMTP, record.NewSMTP);
  // If there was no server key to move, there may be none to open here either. It is not created,
  // and the account then gets only the default server values below.
  if (IsServerKeyName(record.NewPOP3) && OpenExisting(registry, ServerKey("POP3", record.NewPOP3))) {
    // This tests whether a password was read, not whether it is empty. Without one, the value in
    // the moved key is left as it is.
    if (password) registry.WriteBinaryData("Password", *password);
    WriteTimeouts(registry);
  }
  if (IsServerKeyName(record.NewSMTP) && OpenExisting(registry, ServerKey("SMTP", record.NewSMTP)))
    WriteTimeouts(registry);
  WriteDefaultServers(registry, record.NewSMTP, record.NewPOP3);
  registry.CloseKey();
}

void RestoreInternetMail(TClientContext& context, TMailClientRecord& record) {
  Registry& registry = context.CurrentUser();
  // The same steps as in re-routing with New and Org exchanged. The New fields must still hold the
  // aliases used then, as they are the names under which the keys are found.
  const auto password = ReadPassword(registry, record.NewPOP3);
  MoveServerKey(registry, "POP3", record.NewPOP3, record.OrgPOP3);
  MoveServerKey(registry, "SMTP", record.NewSMTP, record.OrgSMTP);
  if (password && IsServerKeyName(record.OrgPOP3) &&
      OpenExisting(registry, ServerKey("POP3", record.OrgPOP3)))
    registry.WriteBinaryData("Password", *password);
  WriteDefaultServers(registry, record.OrgSMTP, record.OrgPOP3);
  registry.CloseKey();
}

// An alias "localhost:2110" writes the server "localhost" and the dword port 2110. A plain
// "localhost" leaves the port value alone, and an empty alias leaves that protocol untouched.
void SetOutlookExpress(TClientContext& context, TMailClientRecord& record, int /*n*/) {
  Registry& registry = context.CurrentUser();
  if (OpenExisting(registry, record.INIFile)) {
    for (const TOutlookServer& server : OutlookServers(record)) {
      const std::string& alias = server.alias.str();
      if (alias.empty()) continue;
      if (alias.find(':') == std::string::npos) {
        registry.WriteString(server.server_value, alias);
        continue;
      }
      registry.WriteString(server.server_value, HostOf(alias));
      // A port text that is no number is left out rather than written as something else.
      if (const auto port = PortNumber(PortOf(alias))) registry.WriteInteger(server.port_value, *port);
    }
    WriteOutlookTimeouts(registry, 7200);
  }
  registry.CloseKey();
}

void RestoreOutlookExpress(TClientContext& context, TMailClientRecord& record) {
  Registry& registry = context.CurrentUser();
  if (OpenExisting(registry, record.INIFile)) {
    for (const TOutlookServer& server : OutlookServers(record)) {
      // An empty Org server is not written, so an account without IMAP does not gain an empty
      // "IMAP Server" value.
      if (!server.org.empty()) registry.WriteString(server.server_value, server.org);
      // An Org port "110" goes back as the dword 110. With an Org server but no Org port, a dword
      // still there is deleted: if the alias "localhost:2525" added 2525, the program returns to
      // having no port value. A port value of another type stays.
      if (!server.org_port.empty()) {
        if (const auto port = PortNumber(server.org_port)) registry.WriteInteger(server.port_value, *port);
      } else if (!server.org.empty() && registry.GetDataType(server.port_value) == RegDataType::rdInteger) {
        // Detection reads any dword port, so one here without an Org port is the alias's.
        registry.DeleteValue(server.port_value);
      }
    }
    // The timeouts get this fixed value, whatever they were before re-routing.
    WriteOutlookTimeouts(registry, 180);
  }
  registry.CloseKey();
}

// The constants are those the detectors store in DetectType, so each must stay paired with the
// routines that know that program's keys.
void RegisterRegistryClientRoutines(TClientContext& context) {
  context.SetRoutines(kDetectNetscapeNavigator, SetNetscapeNavigator, RestoreNetscapeNavigator);
  context.SetRoutines(kDetectExchange, SetExchange, RestoreExchange);
  context.SetRoutines(kDetectInternetMail, SetInternetMail, RestoreInternetMail);
  context.SetRoutines(kDetectOutlookExpress, SetOutlookExpress, RestoreOutlookExpress);
}

}  // namespace tesser
