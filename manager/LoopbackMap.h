#pragma once
// The loopback aliases the proxy listens on in place of a mail program's servers, kept in the folder's
// WS.INI: [OUTMAPSERVER] alias = remote server (what the proxy listens on and forwards to) and
// [INMAPSERVER] remote server = alias. An alias is "127.0.2." + N when the proxy listens on the remote
// server's own port (the remote side is then the bare host), else "127.0.1." + N + ":" + the proxy's port
// with the remote side host + ":" + port. Every call reads WS.INI afresh; the raising ones say so.
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace tesser {

// An alias that cannot be given: no free number, a server name WS.INI cannot hold as a key, no server.
// Nothing is written then.
TM_DECLARE_EXCEPTION(ELoopbackAlias, Exception);

enum class TMailProtocol { POP3, SMTP, IMAP };

// "110", "25" or "143".
std::string_view DefaultPort(TMailProtocol protocol);
// [WORKSTATION] "POP3", "SMTP" or "IMAP": the port the proxy listens on; the default port when empty.
std::string ProxyListeningPort(std::string_view folder, TMailProtocol protocol);

// The last N of either form: 127.0.x.255 is the broadcast address.
inline constexpr int kMaxAliasNumber = 254;

// Whether WS.INI can hold the text as a key name (and so as a value): no "=", CR, LF or NUL, not
// starting with "[" or ";", not empty.
bool IsStorableServerKey(std::string_view text);

// The remote side of a server as the alias sections spell it: host, or host + ":" + remote port when
// that port (default_port when empty) is not the proxy's (default_port when empty).
std::string RemoteServerKey(std::string_view host, std::string_view default_port, std::string_view proxy_port,
                            std::string_view remote_port);

// Raises ELoopbackAlias for an empty or missing ("ERROR") host, and when WS.INI could not hold the
// server's remote key or its alias form as key names.
void CheckAliasKeys(std::string_view host, std::string_view default_port, std::string_view proxy_port,
                    std::string_view remote_port);

// The alias of the remote server, allocated and recorded in both sections unless [INMAPSERVER] already
// names one. Raises ELoopbackAlias, writing nothing, for an empty host, a host or port WS.INI cannot
// hold as a key, or when all kMaxAliasNumber numbers of the form (and proxy port) are taken; raises
// EIniFileException when WS.INI cannot be read or written.
std::string AllocateLoopbackAlias(std::string_view folder, std::string_view host,
                                  std::string_view default_port, std::string_view proxy_port,
                                  std::string_view remote_port);

// Whether [OUTMAPSERVER] has an entry other than "NOT" for host + ":" + port or, failing that, for host;
// with an empty port only host is looked up. An empty host gives false.
bool IsMappedOut(std::string_view folder, std::string_view host, std::string_view port);

// The [INMAPSERVER] alias of the server, kNotMapped when it has none or the host is empty. The key is
// host + ":" + port (the protocol's default port when empty); the bare host is tried after it only when
// that port is the proxy's listening port for the protocol, the one case allocation writes the bare host.
std::string LookupInMap(std::string_view folder, std::string_view host, std::string_view port,
                        TMailProtocol protocol);

}  // namespace tesser
