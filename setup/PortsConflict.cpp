#include "setup/PortsConflict.h"

namespace tesser {

bool PortsConflict(std::string_view listen_address, std::string_view listen_port,
                   std::string_view server_address, std::string_view server_port) {
  if (listen_port != server_port) return false;
  return listen_address == "0.0.0.0" || listen_address.starts_with("127.") ||
         listen_address == server_address || server_address.starts_with("127.");
}

}  // namespace tesser
