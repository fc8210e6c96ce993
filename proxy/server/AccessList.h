#pragma once
// Who may use the proxy: the keys of WS.INI [ACCESS ALLOWED] and [ACCESS Deny], each an IPv4 address
// optionally followed by ":" and a mask. A peer is admitted when an allowed entry matches and no denied
// one does, so an empty allowed list admits nobody.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/IniFile.h"

namespace tesser {

// The IPv4 number of a dotted address; nothing for anything else.
std::optional<std::uint32_t> ParseIPv4(std::string_view text);

// True when the entry ("address" or "address:mask") matches the address: entry address = mask AND address.
// An entry that is not an address (or has a malformed mask) matches nothing.
bool AccessEntryMatches(std::string_view entry, std::uint32_t address);

// The decision for a peer that connected to local. A mail program on this machine that connects to
// 127.0.2.N comes from 127.0.0.1 on Linux, so when both ends are loopback addresses the peer is matched
// under its own address and under the local one: admitted when either is allowed, refused when either is
// denied.
bool CheckRouterAccess(const IniFile& settings, const std::string& peer, const std::string& local);

}  // namespace tesser
