#pragma once
// The gateway installation's settings: the proxy relays SMTP only, from the sending machines to the
// Internet (through the relay server or the recipients' mail exchangers) and from the Internet to the
// internal mail server. Written into the WS.INI of the folder; the report shown (GateConfig) is saved
// beside the programs.
#include <string>

#include "setup/CommsSections.h"
#include "setup/NetworkModel.h"

namespace tesser {

// Raises EIniFileException when a write fails (the keys written before it stay), ESetupError when the
// report cannot be saved as program_folder + "Gateway-Config.txt".
void GatewayComms(const std::string& folder, const TNetworkModel& model, const TCommsContext& context,
                  const std::string& program_folder);

}  // namespace tesser
