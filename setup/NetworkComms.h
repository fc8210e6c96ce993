#pragma once
// The network installation's settings: the server record, where the proxy listens and which servers
// it forwards each ticked protocol to, and who may connect. Written into the WS.INI of the folder (the
// staging folder, copied into the program folder afterwards).
#include <string>

#include "setup/CommsSections.h"
#include "setup/NetworkModel.h"

namespace tesser {

// Raises EIniFileException (or EClientRecord for a field WS.INI cannot hold) when a write fails; the
// keys written before it stay.
void NetworkComms(const std::string& folder, const TNetworkModel& model, const TCommsContext& context);

}  // namespace tesser
