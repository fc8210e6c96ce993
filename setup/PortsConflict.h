#pragma once
// Whether the proxy, listening at an address and port, would stand in its own way in front of a mail
// server at an address and port: the same port on every address, on loopback, or on the server's own
// address.
#include <string_view>

namespace tesser {

bool PortsConflict(std::string_view listen_address, std::string_view listen_port,
                   std::string_view server_address, std::string_view server_port);

}  // namespace tesser
