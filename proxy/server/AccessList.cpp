/*
 * Decides whether a connection may use the proxy by matching its IPv4 address, as a number in host
 * byte order, against the allowed and denied entries of the settings. Text that does not parse
 * never matches, and a denied match outweighs an allowed one.
 */
#include "proxy/server/AccessList.h"

#include <arpa/inet.h>

#include <vector>

namespace tesser {
namespace {

bool IsLoopback(std::uint32_t address) { return (address >> 24) == 127; }

bool AnyMatches(const std::vector<std::string>& entries, const std::vector<std::uint32_t>& addresses) {
  for (const std::string& entry : entries)
    for (std::uint32_t address : addresses)
      if (AccessEntryMatches(entry, address)) return true;
  return false;
}

}  // namespace

std::optional<std::uint32_t> ParseIPv4(std::string_view text) {
  if (text.empty() || text.size() > 15) return std::nullopt;
  // inet_pton needs a terminating null, which a string_view does not promise.
  const std::string copy(text);
  in_addr parsed{};
  if (::inet_pton(AF_INET, copy.c_str(), &parsed) != 1) return std::nullopt;
  return ntohl(parsed.s_addr);
}

bool AccessEntryMatches(std::string_view entry, std::uint32_t address) {
  const std::size_t colon = entry.find(':');
  const auto entry_address = ParseIPv4(entry.substr(0, colon));
  if (!entry_address) return false;
  std::uint32_t mask = 0xFFFFFFFFu;
  if (colon != std::string_view::npos) {
    const auto parsed_mask = ParseIPv4(entry.substr(colon + 1));
    if (!parsed_mask) return false;
    mask = *parsed_mask;
  }
  return *entry_address == (mask & address);
}

bool CheckRouterAccess(const IniFile& settings, const std::string& peer, const std::string& local) {
  const auto peer_address = ParseIPv4(peer);
  // An unreadable peer address is refused outright, while an unreadable local one merely adds no
  // second address to match.
  if (!peer_address) return false;
  std::vector<std::uint32_t> addresses = {*peer_address};
  const auto local_address = ParseIPv4(local);
  if (local_address && IsLoopback(*peer_address) && IsLoopback(*local_address) &&
      *local_address != *peer_address)
    addresses.push_back(*local_address);
  return AnyMatches(settings.ReadSection("ACCESS ALLOWED"), addresses) &&
         !AnyMatches(settings.ReadSection("ACCESS Deny"), addresses);
}

}  // namespace tesser
