/*
 * Turns a recipient domain into a host name or an error text, with the text's prefix steering what
 * happens next. LookupMailHost tries the override file, then goes on to the first server on "ERR:"
 * and to the second only on "ERR:DNS". QueryMXServer sends one packet, waits for the datagram that
 * carries its ID, and takes a host from the sorted list that ReadMXReply fills. Exceptions from
 * sockets, files and parsing are turned into such texts or a plain False on the way, and no state
 * is kept between calls.
 */
#include "proxy/server/MXLookup.h"

#include <array>
#include <exception>

#include "crypto/SystemRandom.h"
#include "platform/IniFile.h"
#include "platform/PathNames.h"
#include "platform/ProgramFolder.h"
#include "platform/Socket.h"
#include "proxy/server/MxRecords.h"

namespace tesser {
namespace {

void AppendUInt16BE(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xFF);
}

std::uint16_t NewQueryId(const TMXLookupOptions& options) {
  if (options.query_id) return options.query_id();
  std::array<std::uint8_t, 2> bytes{};
  SystemRandomBytes(bytes);
  // The first byte is the high one: 0x12 and 0x34 give the ID 0x1234.
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

// Waits for the datagram that answers query id; empty on time-out. Datagrams with another ID, or too
// short to carry one, are someone else's (or forged) and do not end the wait. Raises on socket errors.
std::string AwaitReply(Socket& socket, std::uint16_t id, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  // Fixed once before the loop, so that a stream of unrelated datagrams cannot stretch the wait
  // beyond timeout.
  const Clock::time_point deadline = Clock::now() + timeout;
  std::array<std::uint8_t, kMaxDNSReply> buffer{};
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return {};
    // Rounded up: with 0.4 ms left it waits 1 ms, where rounding down would wait 0 ms and spin
    // until the deadline.
    if (socket.WaitReadable(std::chrono::ceil<std::chrono::milliseconds>(deadline - now)) !=
        WaitResult::Ready)
      continue;
    const std::ptrdiff_t got = socket.Receive(buffer.data(), buffer.size());
    // Compared as signed numbers, so a result of zero or below is dropped here too instead of
    // becoming a huge size.
    if (got < static_cast<std::ptrdiff_t>(kDNSHeaderSize)) continue;
    if (((buffer[0] << 8) | buffer[1]) != id) continue;
    return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(got));
  }
}

}  // namespace

bool BuildMXQuery(Stream& stream, std::string_view domain, std::uint16_t id) {
  // The domain's bytes plus the first length byte and the closing zero.
  if (domain.size() + 2 > kMaxDomainNameSize) return false;
  // Collected here first, so that a label refused halfway leaves the caller's stream untouched.
  std::string packet;
  AppendUInt16BE(packet, id);
  AppendUInt16BE(packet, 0x0100);  // a query, recursion desired
  // One question, then zero answer, authority and additional records.
  AppendUInt16BE(packet, 1);
  AppendUInt16BE(packet, 0);
  AppendUInt16BE(packet, 0);
  AppendUInt16BE(packet, 0);
  // Each label goes out behind its length byte: "mail.example" becomes 4 mail 7 example, and the
  // zero after the loop ends the name.
  for (std::string_view rest = domain;;) {
    const std::size_t dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    // An empty domain, two dots in a row and a trailing dot all end here as an empty label. The
    // limit of 63 also keeps the top two bits of the length byte clear, which would otherwise mark
    // a compression pointer.
    if (label.empty() || label.size() > kMaxLabelSize) return false;
    packet += static_cast<char>(label.size());
    packet += label;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  packet += '\0';
  AppendUInt16BE(packet, kDNSTypeMX);
  AppendUInt16BE(packet, kDNSClassIN);
  stream.WriteBuffer(packet.data(), packet.size());
  return true;
}

bool ProbeMailHost(const std::string& host, const TMXLookupOptions& options) {
  try {
    const std::string address = options.resolve_host ? options.resolve_host(host) : host;
    Socket socket = Socket::ConnectTcp(address, options.probe_port, options.probe_wait);
    std::string line;
    // Only the first three characters count, so the first line of a multi-line greeting ("220-")
    // passes as well.
    return socket.ReadLine(line, kProbeGreetingCap, options.probe_wait) && line.starts_with("220");
  } catch (const std::exception&) {
    return false;
  }
}

std::string LocalMailHost(const std::string& domain, const TMXLookupOptions& options) {
  std::string host;
  try {
    const IniFile local(ResolveExisting(ProgramFolder(), kLocalDNSFile));
    host = local.ReadString(kLocalDNSSection, domain, "");
  } catch (const std::exception&) {
    // An unreadable override file overrides nothing.
    host.clear();
  }
  // A listed host that does not greet counts as not listed, which sends LookupMailHost on to DNS.
  if (!host.empty() && ProbeMailHost(host, options)) return host;
  return kMXNoHost;
}

std::string QueryMXServer(const std::string& server, const std::string& domain, bool probe,
                          std::chrono::milliseconds timeout, const TMXLookupOptions& options) {
  if (server.empty()) return kMXNoDNSServer;
  // Both texts have a blank after "ERR:", so they do not match the "ERR:DNS" prefix: a server that
  // answered without a usable host is final, and the second one is not asked.
  const std::string no_result = probe ? kMXNoHost : kMXNoRecord;

  TMXList list;
  std::string header_error;
  try {
    const std::uint16_t id = NewQueryId(options);
    MemoryStream query;
    if (!BuildMXQuery(query, domain, id)) return no_result;

    Socket socket;
    // Its own try block, so that a failure to connect or send is told apart from the other
    // failures caught further down.
    try {
      socket = Socket::ConnectUdp(server, options.dns_port);
      socket.SendAll(query.ToString());
    } catch (const std::exception&) {
      return kMXServerNotFound;
    }
    const std::string datagram = AwaitReply(socket, id, timeout);
    // Empty can only mean time-out, as AwaitReply returns no datagram shorter than a DNS header.
    if (datagram.empty()) return kMXServerTimeout;
    MemoryStream reply(datagram);
    header_error = ReadMXReply(reply, list);
  } catch (const std::exception&) {
    // A malformed reply ends here too, since the parser's exceptions are caught with the rest; the
    // text's prefix then leads to the second server.
    return kMXNoDNSSettings;
  }
  // Response code 3, for example, gives "ERR:DNS DNS Error code 3".
  if (!header_error.empty()) return std::string(kMXServerFailurePrefix) + " " + header_error;

  if (!probe) return list.RecordCount() > 0 ? list.Items(0).Exchange : no_result;
  // Hosts are tried in sorted order, one after the other, so each silent one adds its full probe
  // time to the call.
  for (std::size_t i = 0; i < list.RecordCount(); ++i)
    if (ProbeMailHost(list.Items(i).Exchange, options)) return list.Items(i).Exchange;
  return no_result;
}

std::string LookupMailHost(const std::string& server1, const std::string& server2, const std::string& domain,
                           std::chrono::milliseconds timeout, bool probe, const TMXLookupOptions& options) {
  std::string result = LocalMailHost(domain, options);
  if (result.starts_with("ERR:")) result = QueryMXServer(server1, domain, probe, timeout, options);
  // Also false when the override file gave a host, as a host name lacks the prefix. The second
  // server's result replaces the first one's error, whatever it is.
  if (result.starts_with(kMXServerFailurePrefix))
    result = QueryMXServer(server2, domain, probe, timeout, options);
  return result;
}

}  // namespace tesser
