#pragma once
// Finding a mail host for a recipient domain: the local override file Local.dns, then an MX query over
// UDP to the first DNS server and, when that one cannot be used, to the second. Each candidate is probed
// on the SMTP port and taken only when it greets with "220". Runs synchronously in the calling thread.
//
// Nothing here raises: every call ends in a host name (MX hosts with their trailing dot) or a text
// beginning with "ERR" (see the kMX... texts below), which callers treat as failure.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Stream.h"

namespace tesser {

inline constexpr char kMXNoDNSServer[] = "ERR:DNS No DNS Server";
inline constexpr char kMXServerNotFound[] = "ERR:DNS Server not found";
inline constexpr char kMXServerTimeout[] = "ERR:DNS Server Timeout";
inline constexpr char kMXNoDNSSettings[] = "ERR:DNS no DNS Settings";
inline constexpr char kMXNoRecord[] = "ERR: No MX record Found";
inline constexpr char kMXNoHost[] = "ERR: No Host found to deliver message";
// A failure that makes the lookup ask the second server.
inline constexpr char kMXServerFailurePrefix[] = "ERR:DNS";

inline constexpr char kLocalDNSFile[] = "Local.dns";
inline constexpr char kLocalDNSSection[] = "DOMAIN-MX";

inline constexpr std::size_t kMaxDNSReply = 2048;
// Longest greeting line a probe reads.
inline constexpr std::size_t kProbeGreetingCap = 1000;
inline constexpr std::chrono::seconds kProbeWait{30};

// What the lookup reaches the network through; the defaults are the real ones.
struct TMXLookupOptions {
  std::uint16_t dns_port = 53;
  std::uint16_t probe_port = 25;
  // Turns a host name to probe into the address connected to; empty: the name itself.
  std::function<std::string(const std::string& host)> resolve_host;
  // The ID of each query; empty: random.
  std::function<std::uint16_t()> query_id;
  // How long a probe waits for the connection, and then for the greeting.
  std::chrono::milliseconds probe_wait = kProbeWait;
};

// Local.dns, then server1, then server2 when server1 gave an "ERR:DNS" text. timeout bounds the wait for
// each server's reply; probe makes MX hosts count only when they greet.
std::string LookupMailHost(const std::string& server1, const std::string& server2, const std::string& domain,
                           std::chrono::milliseconds timeout, bool probe,
                           const TMXLookupOptions& options = {});

// The host that Local.dns (in the program folder, any case of its name) gives for domain, when it
// greets; kMXNoHost otherwise, also when the file is missing or unreadable. Always probes.
std::string LocalMailHost(const std::string& domain, const TMXLookupOptions& options = {});

// One MX query to server. Replies with another ID, and datagrams too short for a header, are ignored
// while the wait lasts. A reply whose header says it cannot be used gives "ERR:DNS " + that header's
// text. A domain that cannot be put into a query sends nothing and gives kMXNoRecord (kMXNoHost when
// probing).
std::string QueryMXServer(const std::string& server, const std::string& domain, bool probe,
                          std::chrono::milliseconds timeout, const TMXLookupOptions& options = {});

// Writes the query packet for domain with the given ID. False, with nothing written, when the domain
// has an empty label or one over 63 bytes, or would be longer than 255 bytes on the wire.
bool BuildMXQuery(Stream& stream, std::string_view domain, std::uint16_t id);

// True when host (through options.resolve_host) accepts a connection on options.probe_port and its first
// line begins with "220". The connection is closed either way.
bool ProbeMailHost(const std::string& host, const TMXLookupOptions& options = {});

}  // namespace tesser
