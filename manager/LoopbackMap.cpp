/*
 * Hands out local addresses that stand in for remote mail servers and looks them up again, with
 * WS.INI as the only state. AllocateLoopbackAlias validates its keys, returns an alias already
 * recorded, or else takes the lowest free number and writes the pair in both directions.
 * IsMappedOut asks whether an address is such an alias, and LookupInMap goes from server to alias.
 * Both sides of a pair depend on whether the proxy port equals the remote port, so RemoteServerKey
 * does the spelling for the check and the allocation alike.
 */
#include "manager/LoopbackMap.h"

#include <set>

#include "manager/MailClientRecord.h"
#include "platform/IniFile.h"
#include "platform/PathNames.h"

namespace tesser {
namespace {

constexpr char kOutMap[] = "OUTMAPSERVER";
constexpr char kInMap[] = "INMAPSERVER";

IniFile WsIni(std::string_view folder) { return IniFile(ResolveExisting(folder, "WS.INI")); }

std::string_view ProtocolKey(TMailProtocol protocol) {
  switch (protocol) {
    case TMailProtocol::POP3:
      return "POP3";
    case TMailProtocol::SMTP:
      return "SMTP";
    case TMailProtocol::IMAP:
      return "IMAP";
  }
  return "";
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace

std::string_view DefaultPort(TMailProtocol protocol) {
  switch (protocol) {
    case TMailProtocol::POP3:
      return "110";
    case TMailProtocol::SMTP:
      return "25";
    case TMailProtocol::IMAP:
      return "143";
  }
  return "";
}

std::string ProxyListeningPort(std::string_view folder, TMailProtocol protocol) {
  const std::string port =
      WsIni(folder).ReadString("WORKSTATION", ProtocolKey(protocol), DefaultPort(protocol));
  // ReadString's default covers a missing key; this covers one that is present with an empty
  // value.
  return port.empty() ? std::string(DefaultPort(protocol)) : port;
}

bool IsStorableServerKey(std::string_view text) {
  if (text.empty() || text.front() == '[' || text.front() == ';') return false;
  // The explicit length 4 keeps the NUL in the searched set; a plain literal would end before it.
  return text.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos;
}

// With default port 110 and an empty proxy port, host "pop" gives "pop" for remote port "" or
// "110", and "pop:995" for "995". Ports are compared as text, so "0110" differs from "110".
std::string RemoteServerKey(std::string_view host, std::string_view default_port, std::string_view proxy_port,
                            std::string_view remote_port) {
  if (proxy_port.empty()) proxy_port = default_port;
  if (remote_port.empty()) remote_port = default_port;
  if (proxy_port == remote_port) return std::string(host);
  return std::string(host) + ":" + std::string(remote_port);
}

void CheckAliasKeys(std::string_view host, std::string_view default_port, std::string_view proxy_port,
                    std::string_view remote_port) {
  if (host.empty() || host == kMissingServer) throw ELoopbackAlias("No server to give a local alias to");
  if (proxy_port.empty()) proxy_port = default_port;
  const std::string remote_key = RemoteServerKey(host, default_port, proxy_port, remote_port);
  // The second test is about the proxy port's characters: the rest of an alias is digits, dots and
  // a colon, so number 1 can speak for every number.
  if (!IsStorableServerKey(remote_key) || !IsStorableServerKey("127.0.1.1:" + std::string(proxy_port)))
    throw ELoopbackAlias("The server \"" + remote_key + "\" cannot be stored in the settings file");
}

std::string AllocateLoopbackAlias(std::string_view folder, std::string_view host,
                                  std::string_view default_port, std::string_view proxy_port,
                                  std::string_view remote_port) {
  // Runs before the settings file is opened, so a refused name leaves it untouched.
  CheckAliasKeys(host, default_port, proxy_port, remote_port);
  if (proxy_port.empty()) proxy_port = default_port;
  if (remote_port.empty()) remote_port = default_port;
  const bool same_port = proxy_port == remote_port;
  const std::string remote_key = RemoteServerKey(host, default_port, proxy_port, remote_port);
  const std::string port_suffix = same_port ? std::string() : ":" + std::string(proxy_port);

  IniFile ini = WsIni(folder);
  const std::string known = ini.ReadString(kInMap, remote_key, "");
  if (!known.empty()) return known;

  // Names in WS.INI ignore case, so the taken ones are compared in lower case.
  std::set<std::string> taken;
  for (const std::string& line : ini.ReadSectionValues(kOutMap)) {
    const std::size_t eq = line.find('=');
    // An entry with nothing after "=" does not count as taken, so its number can be given out
    // again.
    if (eq != std::string::npos && eq + 1 < line.size()) taken.insert(LowerAscii(line.substr(0, eq)));
  }
  const std::string prefix = same_port ? "127.0.2." : "127.0.1.";
  for (int n = 1; n <= kMaxAliasNumber; ++n) {
    const std::string candidate = prefix + std::to_string(n) + port_suffix;
    if (taken.count(LowerAscii(candidate)) != 0) continue;
    ini.WriteString(kOutMap, candidate, remote_key);
    ini.WriteString(kInMap, remote_key, candidate);
    return candidate;
  }
  // Reached only when all 254 candidates of this prefix and suffix are taken; the same numbers
  // with another proxy port are separate names.
  throw ELoopbackAlias("No free local alias is left for \"" + remote_key + "\": " + prefix + "1 to " +
                       prefix + std::to_string(kMaxAliasNumber) + port_suffix + " are all in use");
}

bool IsMappedOut(std::string_view folder, std::string_view host, std::string_view port) {
  if (host.empty()) return false;
  const IniFile ini = WsIni(folder);
  const auto mapped = [&](const std::string& key) {
    const std::string value = ini.ReadString(kOutMap, key, "");
    // "NOT" counts as no entry, so a host and port marked that way still falls through to the bare
    // host.
    return !value.empty() && value != "NOT";
  };
  if (!port.empty() && mapped(std::string(host) + ":" + std::string(port))) return true;
  return mapped(std::string(host));
}

std::string LookupInMap(std::string_view folder, std::string_view host, std::string_view port,
                        TMailProtocol protocol) {
  if (host.empty()) return kNotMapped;
  const IniFile ini = WsIni(folder);
  const std::string used_port = port.empty() ? std::string(DefaultPort(protocol)) : std::string(port);
  std::string alias = ini.ReadString(kInMap, std::string(host) + ":" + used_port, "");
  // An entry under the bare host stands for the proxy's own port. With the proxy on 110, a lookup
  // for port 995 must not pick it up.
  if (alias.empty() && used_port == ProxyListeningPort(folder, protocol))
    alias = ini.ReadString(kInMap, host, "");
  return alias.empty() ? std::string(kNotMapped) : alias;
}

}  // namespace tesser
