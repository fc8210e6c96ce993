#pragma once
// Where a router forwards a connection: the [OutMapServer] entry that the manager and the set-up program
// wrote for the peer, the local address and the local port, tried from the most to the least specific.
#include <cstdint>
#include <string>

#include "platform/IniFile.h"

namespace tesser {

struct TForwardServer {
  std::string Key;   // the [OutMapServer] key that won ("" when none did); [SendType] and [ETRNString] use it
  std::string Host;  // "" when no key gave one
  std::string Port;  // as written; the default port when the value names none
  bool PortDefaulted = false;  // the value named no port
};

// The first of peer + "to" + local + ":" + port, peer + "to" + local, peer + "to0.0.0.0:" + port,
// peer + "to0.0.0.0", local + ":" + port, local, "0.0.0.0:" + port and "0.0.0.0" whose value is not
// "NONE" (a missing key reads as "NONE"). A value "host:port" gives both; "host" takes default_port (the
// protocol's own port), or the local port when that is empty.
TForwardServer FindForwardServer(const IniFile& settings, const std::string& peer, const std::string& local,
                                 const std::string& local_port, const std::string& default_port = "");

}  // namespace tesser
