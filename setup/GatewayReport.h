#pragma once
// The gateway configuration report: where incoming and outgoing mail is accepted and forwarded, the
// proxy's routes, and what the administrator must change on the firewall, router, DNS and the sending
// machines. One entry per line; it is shown on the last gateway page, in the summary, and saved as
// "Gateway-Config.txt".
#include <string>
#include <string_view>
#include <vector>

#include "setup/NetworkModel.h"

namespace tesser {

inline constexpr char kGatewayConfigFile[] = "Gateway-Config.txt";

std::vector<std::string> GatewayReportLines(const TNetworkModel& model, std::string_view dns1,
                                            std::string_view dns2);

// The lines as the report file holds them: each followed by CR LF.
std::string GatewayReportText(const std::vector<std::string>& lines);

// Writes the lines to path (through a temporary name, then renamed). Raises ESetupError naming the file
// when it cannot be written.
void SaveGatewayReport(const std::string& path, const std::vector<std::string>& lines);

}  // namespace tesser
