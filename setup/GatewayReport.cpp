/*
 * Builds the administrator's report as a list of lines from the network model and two DNS names,
 * in three parts: incoming mail, outgoing mail and the changes needed on the network. Building the
 * lines touches no file; turning them into text and saving them are separate steps, so the same
 * lines can also be shown on screen. The wording of the relay and firewall passages follows the
 * model's choices.
 */
#include "setup/GatewayReport.h"

#include "setup/SetupError.h"
#include "setup/WholeFile.h"

namespace tesser {
namespace {

constexpr char kSix[] = "      ";
constexpr char kIncomingRule[] = "--------------------------INCOMING MESSAGE HANDLING----------------";
constexpr char kOutgoingRule[] = "--------------------------OUTGOING MESSAGE HANDLING----------------";
constexpr char kRequiredRule[] = "--------------------------REQUIRED NETWORK CHANGES-----------------";
constexpr char kManagerSection[] = "(found in the TesserMail Manager Communication Section)";

// The report is a memo: an entry ending in a line break holds one more, empty, line.
class TReport {
 public:
  // Returns the report itself so that entries can be chained; each << adds exactly one line.
  TReport& operator<<(std::string line) {
    lines_.push_back(std::move(line));
    return *this;
  }
  // An entry followed by a line break.
  void Broken(std::string line) {
    // Adds two entries: Broken("x") gives "x" and then "", which keeps the line count equal to
    // what a memo would show.
    lines_.push_back(std::move(line));
    lines_.emplace_back();
  }
  // Moves the lines out, so it is the last call on a report.
  std::vector<std::string> Take() { return std::move(lines_); }

 private:
  std::vector<std::string> lines_;
};

}  // namespace

std::vector<std::string> GatewayReportLines(const TNetworkModel& m, std::string_view dns1,
                                            std::string_view dns2) {
  const std::vector<std::string>& proxies = m.TES_IPList;
  // An empty proxy list must not reach front(); the sentences below then simply carry no address.
  const std::string first_proxy = proxies.empty() ? std::string() : proxies.front();
  const std::string relay = m.RelayIP + " on port " + m.RelayPort;
  const std::string dns =
      "the DNS Primary server " + std::string(dns1) + " and secondary server " + std::string(dns2);
  TReport r;

  r << "Gateway Configuration";
  r.Broken(std::string(81, '_'));
  r.Broken(kIncomingRule);
  r << "Incoming Internet Mail Message will be accepted ON the following address:";
  for (const std::string& g : proxies) r << kSix + g;
  r << "";

  r << "connections to these address will be forwarded to";
  r << kSix + m.InternalIP + " on port " + m.InternalPort;
  r << ""
    << "using the following TesserMail IP routings";
  r.Broken(kManagerSection);
  // These are the same "proxy:25" keys that GatewayComms writes for incoming mail; change both
  // together.
  for (const std::string& g : proxies) r << kSix + g + ":25";
  r << "";

  r << "Note: connections on these routes will be able to learn new keys,"
    << "      decrypt messages and perform content and policy scanning."
    << "      Messages on these connections WILL NOT be able to encrypt."
    << "" << kIncomingRule;
  r.Broken(" ");

  r << kOutgoingRule << "Outgoing Internet Mail Messages will be accepted FROM the following address:";
  for (const std::string& s : m.SendIP) r << kSix + s;
  r << "connections from these address to any TesserMail server address will be forwarded using";
  // With RelayAndDns the DNS servers come first and the relay is named as backup, matching the
  // send type that GatewayComms chooses.
  switch (m.RelayType) {
    case TRelayType::RelayOnly:
      r << kSix + std::string("The Relay Server ") + relay + " ONLY";
      break;
    case TRelayType::RelayAndDns:
      r << kSix + dns << kSix + std::string("the Relay Server ") + relay + " will provide backup.";
      break;
    case TRelayType::DnsOnly:
      r << kSix + dns + " ONLY";
      break;
  }
  r << "";

  r << "The TesserMail IP routings will be used";
  r.Broken(kManagerSection);
  // Sender S and proxy G give "StoG:25", the key under which GatewayComms stores the outgoing
  // route.
  for (const std::string& g : proxies)
    for (const std::string& s : m.SendIP) r << kSix + s + "to" + g + ":25";
  r << ""
    << "Note: connections on these route will be able to encrypt messages,"
    << "      distribute public keys and perform content and policy scanning."
    << "      Messages on these connections WILL NOT be able to decrypt."
    << "" << kOutgoingRule << "";

  r << kRequiredRule << "Changes for Incoming Messages";
  // Set when one of the proxy addresses equals the internal server's as text. Mail then already
  // reaches this machine and the ports have to change; otherwise the firewall, DNS or router must
  // point to the first proxy. Without proxies it stays false.
  bool on_internal_server = false;
  for (const std::string& g : proxies) on_internal_server = on_internal_server || g == m.InternalIP;
  if (!on_internal_server) {
    r << "      Message delivered to your network from the internet are currently"
      << "      delivered to server " + m.InternalIP + " this must be changed to "
      << kSix + first_proxy + (m.gwFirewall ? " on your Firewall." : " on your DNS or router.")
      << "      Refer to your Firewall, router or DNS documentation for notes on making these changes.";
  } else {
    r << "      You have installed TesserMail on the same server as your internal email server,"
      << "      you will therefore need to change the ports on which email software receives"
      << "      messages. Please refer to the advanced notes in the TesserMail install guide and"
      << "      and your email software documentation for notes on making these changes.";
  }
  r << "";

  r << "Changes for Outgoing Messages"
    << "      On each of you network machines (IP address listed below) that sends Internet Email,";
  for (const std::string& s : m.SendIP) r << kSix + s;
  r << "      the send configuration must be changed from";
  // RelayAndDns takes the DNS wording here, since the relay is only its backup.
  if (m.RelayType == TRelayType::RelayOnly) {
    r << "      sending using the Relay Server " + relay
      << "      to sending using the relay server " + first_proxy + " on port 25";
  } else {
    r << "      sending using DNS to sending using the relay server " + first_proxy;
  }
  r << "      Refer to your email software documentation for notes on making these changes."
    << "" << kRequiredRule;
  return r.Take();
}

// The last line gets its CR LF too, and an empty entry becomes a bare CR LF; the lines "a" and ""
// give "a\r\n\r\n".
std::string GatewayReportText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void SaveGatewayReport(const std::string& path, const std::vector<std::string>& lines) {
  if (!WriteWholeFile(path, GatewayReportText(lines)))
    throw ESetupError("The gateway report " + path + " cannot be written.");
}

}  // namespace tesser
