#pragma once
// The system's DNS servers as a resolver configuration file names them.
#include <string>
#include <vector>

namespace tesser {

// Only so much of the file is read.
inline constexpr std::size_t kResolverFileCap = 64 * 1024;

// The address of each "nameserver" line, in file order; comments (";" or "#") and lines whose address is
// not made of address characters are passed over. A missing or unreadable file gives none.
std::vector<std::string> ReadNameServers(const std::string& resolv_conf);

}  // namespace tesser
