/*
 * Tries eight keys in turn, from peer with local address and port down to the bare wildcard, and
 * splits the first value found into host and port.
 */
#include "proxy/server/ForwardMap.h"

#include <array>

namespace tesser {

TForwardServer FindForwardServer(const IniFile& settings, const std::string& peer, const std::string& local,
                                 const std::string& local_port, const std::string& default_port) {
  const std::array<std::string, 8> keys = {
      peer + "to" + local + ":" + local_port, peer + "to" + local,
      peer + "to" + "0.0.0.0:" + local_port,  peer + "to" + "0.0.0.0",
      local + ":" + local_port,               local,
      "0.0.0.0:" + local_port,                "0.0.0.0"};
  for (const std::string& key : keys) {
    const std::string value = settings.ReadString("OutMapServer", key, "NONE");
    // Only "NONE" moves on to the next key; an entry with an empty value still wins, with an empty
    // Host.
    if (value == "NONE") continue;
    TForwardServer server;
    server.Key = key;
    // The first colon splits: "mail:2525" gives Host "mail" and Port "2525".
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos) {
      server.Host = value;
      server.Port = default_port.empty() ? local_port : default_port;
      server.PortDefaulted = true;
    } else {
      server.Host = value.substr(0, colon);
      server.Port = value.substr(colon + 1);
    }
    return server;
  }
  return {};
}

}  // namespace tesser
