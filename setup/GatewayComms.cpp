/*
 * Fills one settings file with the fixed SMTP-only switches, then with routes built from the
 * model: each sender and proxy pair going out, each proxy going in to the internal server. It ends
 * by saving the report already held in GateConfig.
 */
#include "setup/GatewayComms.h"

#include "setup/GatewayReport.h"

namespace tesser {
namespace {

// Mail from a sending machine (or the proxy's own queue) to a proxy address leaves by route.
void WriteOutbound(IniFile& ini, const std::string& key, const std::string& route, int send_type) {
  ini.WriteString("OUTMAPSERVER", key, route);
  ini.WriteInteger("SendType", key, send_type);
  if (!route.empty()) ini.WriteString("INMAPSERVER", route, key);
}

}  // namespace

void GatewayComms(const std::string& folder, const TNetworkModel& m, const TCommsContext& context,
                  const std::string& program_folder) {
  IniFile ini = FolderSettings(folder);
  WriteStandardView(ini);
  ini.WriteString("WORKSTATION", "SMTP", "25");
  ini.WriteString("WORKSTATION", "POP3", "");
  ini.WriteString("WORKSTATION", "IMAP", "");
  ini.WriteBool("WORKSTATION", "EnableSMTP", true);
  ini.WriteBool("WORKSTATION", "SMTPGateway", true);
  ini.WriteBool("WORKSTATION", "EnablePOP3", false);
  ini.WriteBool("WORKSTATION", "EnableIMAP", false);
  ini.WriteInteger("WORKSTATION", "COMMTYPE", 3);
  WriteCommonComms(ini, context);

  // Type 8 sends through the recipients' mail exchangers; the relay, where there is one, is the fallback.
  const std::string relay = m.RelayType == TRelayType::DnsOnly ? "" : m.RelayIP + ":" + m.RelayPort;
  // RelayOnly gives 0; DnsOnly gives 8 with an empty route, and RelayAndDns gives 8 with the relay
  // as route.
  const int send_type = m.RelayType == TRelayType::RelayOnly ? 0 : 8;
  for (const std::string& g : m.TES_IPList)
    for (const std::string& s : m.SendIP) WriteOutbound(ini, s + "to" + g + ":25", relay, send_type);
  WriteOutbound(ini, "127.0.0.1:25", relay, send_type);

  ini.WriteString("ACCESS ALLOWED", "0.0.0.0:0.0.0.0", "ALLOW");

  const std::string internal = m.InternalIP + ":" + m.InternalPort;
  for (const std::string& g : m.TES_IPList) {
    const std::string key = g + ":25";
    ini.WriteString("OUTMAPSERVER", key, internal);
    ini.WriteString("INMAPSERVER", internal, key);
    ini.WriteInteger("SendType", key, 1);
  }
  // Saved last, so a report that cannot be written leaves the settings in place.
  SaveGatewayReport(program_folder + kGatewayConfigFile, m.GateConfig);
}

}  // namespace tesser
