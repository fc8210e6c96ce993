#pragma once
// A router that passes the session on unchanged in both directions: what every service runs until it
// has a protocol router of its own.
#include "proxy/server/RouterThread.h"

namespace tesser {

class TRelayRouter : public TRouterThread {
 public:
  TRelayRouter(Socket accepted, TRouterHost host, std::string protocol)
      : TRouterThread(std::move(accepted), std::move(host), std::move(protocol)) {
    SetClientMode(TDataMode::Raw);
    SetServerMode(TDataMode::Raw);
  }
};

}  // namespace tesser
