// The pages of the network and gateway installations: company details, the kind of installation, the
// servers and listening addresses with their conflict check, the accounts, and the gateway's addresses,
// servers, sending machines, relay and report.
#include <algorithm>

#include "platform/CommandRunner.h"
#include "setup/AccountFile.h"
#include "setup/AddressTest.h"
#include "setup/GatewayReport.h"
#include "setup/PortsConflict.h"
#include "setup/SetupController.h"

namespace tesser {
namespace {

// Both ways out leave index at -1, so a second click on Remove finds nothing selected. With three
// entries and index 1 the middle one goes; an index of -1 or 3 erases nothing, which keeps erase
// within the list.
void EraseSelected(std::vector<std::string>& list, int& index) {
  if (index >= 0 && index < static_cast<int>(list.size())) list.erase(list.begin() + index);
  index = -1;
}

}  // namespace

// Pages without a case need no preparation. Page 26 is the exception in weight: entering it runs
// the whole installation through TabSheet26Enter, so it must be entered only when the model is
// complete.
void TSetupController::EnterNetworkPage(TPage page) {
  switch (page) {
    case TPage::Page24:
      TabSheet24Enter();
      break;
    case TPage::Page32:
      TabSheet32Enter();
      break;
    case TPage::Page34:
      TabSheet34Enter();
      break;
    case TPage::Page36:
      TabSheet36Enter();
      break;
    case TPage::Page26:
      TabSheet26Enter();
      break;
    default:
      break;
  }
}

// Handlers that refuse the move do so by clearing move_allowed_. Page 34 only warns, and page 23
// sends the user back to page 22 instead.
void TSetupController::ExitNetworkPage(TPage page) {
  switch (page) {
    case TPage::Page27:
      TabSheet27Exit();
      break;
    case TPage::Page23:
      TabSheet23Exit();
      break;
    case TPage::Page32:
      TabSheet32Exit();
      break;
    case TPage::Page33:
      TabSheet33Exit();
      break;
    case TPage::Page34:
      TabSheet34Exit();
      break;
    case TPage::Page35:
      TabSheet35Exit();
      break;
    default:
      break;
  }
}

void TSetupController::OpenNetGuideClick() { env_.Runner->Open(env_.SetupFolder + "NetGuide.rtf"); }

void TSetupController::TabSheet27Exit() {
  const TNetworkModel& net = model_.Net;
  // The tests run in the order of the fields and stop at the first empty one, so the user is told
  // of one missing entry at a time.
  const char* missing = net.RegName.empty()      ? "Please enter a Company Name"
                        : net.ServerName.empty() ? "Please enter a Server Name"
                        : net.RegAddress.empty() ? "Please enter an Administration Email Address"
                                                 : nullptr;
  if (missing != nullptr) {
    env_.Prompts->Message(missing);
    move_allowed_ = false;
    return;
  }
  // Reached only when all three fields are filled. InstallNetwork later hands PrimeEmail to the
  // routes as part of its TCommsContext.
  model_.PrimeEmail = net.RegAddress;
}

void TSetupController::StndNetClick() {
  model_.NextEnabled = true;
  model_.PrevEnabled = true;
  // Back from the gateway's pages: the server installation walks its own list again.
  if (gateway_) {
    page_list_ = NetworkPageList();
    SetDefaultFolders("TesserMail Network", "TesserMail Network", true);
  }
  // Cleared only after the test above, which needs the old value, and before NextClick.
  // InstallNetwork reads this flag to choose between GatewayComms and NetworkComms.
  gateway_ = false;
  NextClick();
}

void TSetupController::InsGateClick() {
  model_.NextEnabled = true;
  model_.PrevEnabled = true;
  Gatewaypages();
  NextClick();
}

void TSetupController::TabSheet23Exit() {
  for (const TProtocolRoute& route : ProtocolRoutes(model_.Net)) {
    if (!route.Ticked || !PortsConflict(route.Listen, route.ListenPort, route.Server, route.ServerPort))
      continue;
    env_.Prompts->Message(
        std::string("The ") + route.Protocol +
        " configuration entered contains a conflict between the Listening TesserMail service "
        "and the Email Server.\r\nIf you are running the email server and TesserMail on the "
        "same machine you must reconfigure the port settings to avoid the conflict");
    // The first conflict ends the check, so several clashes give one message; the remaining routes
    // are looked at when page 23 is left again.
    Activate(TPage::Page22);
    return;
  }
}

void TSetupController::TabSheet24Enter() {
  model_.Net.AccountTitles = {"Name", "Email Addresses", "Key Type"};
}

void TSetupController::BitBtn1Click() {
  if (const auto chosen = env_.Prompts->OpenFileName(kAccountFileDefault, kAccountFileFilters))
    LoadAccountFile(*chosen);
}

// The file is read into a separate list and moved into the model only when reading succeeded, so a
// file that raises leaves the accounts already in the grid as they were.
void TSetupController::LoadAccountFile(const std::string& path) {
  try {
    std::vector<TBulkKeyRow> rows = ReadAccountFile(path);
    // The grid keeps one row below its titles.
    if (rows.empty()) rows.emplace_back();
    model_.Net.TesserAccounts = std::move(rows);
  } catch (const std::exception& e) {
    env_.Prompts->Message(e.what());
  }
}

void TSetupController::TabSheet32Enter() {
  // Filled only while empty, so that coming back to the page keeps the addresses the user added or
  // removed.
  if (model_.Net.TES_IPList.empty()) model_.Net.TES_IPList = LocalIPv4Addresses();
}

// The new address is added and selected first because the test works on the selected entry. If the
// test fails, the address is taken off the list again, so adding also validates.
void TSetupController::ADDTesIPClick() {
  TNetworkModel& net = model_.Net;
  if (net.TestIP.empty()) return;
  net.TES_IPList.push_back(net.TestIP);
  net.TesIPIndex = static_cast<int>(net.TES_IPList.size()) - 1;
  TestTesserIPClick();
}

void TSetupController::TestTesserIPClick() {
  TNetworkModel& net = model_.Net;
  // The index comes from the page and may be -1 or past the end of a list that has shrunk; it must
  // be checked before the entry is taken by reference.
  if (net.TesIPIndex < 0 || net.TesIPIndex >= static_cast<int>(net.TES_IPList.size())) {
    env_.Prompts->Message(
        "Please select an address from the list on the left before pressing the test button");
    return;
  }
  // This refers into the list itself. Erasing the entry ends its validity, so it is written to
  // only in the branch that keeps it.
  std::string& entry = net.TES_IPList[static_cast<std::size_t>(net.TesIPIndex)];
  const TAddressTest test = TestListenAddress(entry, env_.AddressTestPort);
  env_.Prompts->Message(test.Message);
  // Only the Failed result drops the address. Other results keep it, with the typed text replaced
  // by the test's Dotted form.
  if (test.Result == TAddressTest::Failed)
    EraseSelected(net.TES_IPList, net.TesIPIndex);
  else
    entry = test.Dotted;
}

void TSetupController::RemoveTesserIPClick() { EraseSelected(model_.Net.TES_IPList, model_.Net.TesIPIndex); }

void TSetupController::TabSheet32Exit() {
  // Asks only that the list holds something; whether an entry passed the test is not looked at
  // here.
  if (!model_.Net.TES_IPList.empty()) return;
  env_.Prompts->Message("You must enter at least one TesserMail Server IP Address");
  move_allowed_ = false;
}

void TSetupController::TestInternalClick() {
  TNetworkModel& net = model_.Net;
  if (net.InternalIP.empty()) {
    env_.Prompts->Message(
        "Please enter then IP address of your Internal Email Server before pressing the test button");
    return;
  }
  const TServerTest test = TestMailServer(net.InternalIP, net.InternalPort, env_.ServerReplyWait);
  env_.Prompts->Message(test.Message);
  // A server that did not greet leaves the typed address alone, so the user can correct it or go
  // on with it. Unlike the listening addresses, a failed test removes nothing.
  if (test.Greeted) net.InternalIP = test.Dotted;
}

// Changes nothing in the model: the wizard holds a single internal server, so the button only
// explains how to go on.
void TSetupController::RemoveInternalClick() {
  env_.Prompts->Message(
      "The TesserMail Gateway Wizard does not enable automatic configuration of multiple servers\r\nYou can "
      "use "
      "the TesserMail Manager program to install additional Email Servers after installation.\r\nTo continue "
      "installation enter the address of the MAIN email server below.");
}

void TSetupController::TabSheet33Exit() {
  if (!model_.Net.InternalIP.empty()) return;
  env_.Prompts->Message("You must enter an Internal Email Server IP Address.");
  move_allowed_ = false;
}

void TSetupController::TabSheet34Enter() {
  // Proposes the internal mail server as the first machine allowed to send. It happens only while
  // the list is empty, so the user's own choice is not added to on a later visit.
  if (model_.Net.SendIP.empty() && !model_.Net.InternalIP.empty())
    model_.Net.SendIP.push_back(model_.Net.InternalIP);
}

void TSetupController::SendiPAddClick() {
  TNetworkModel& net = model_.Net;
  std::string dotted;
  std::string error;
  // The resolved address is stored, not the typed name, so SendIP gets dotted addresses from here.
  // A name that does not resolve leaves the list unchanged.
  if (!ResolveIPv4(net.AddSendIP, dotted, error)) {
    env_.Prompts->Message("Can not resolve the address " + error);
    return;
  }
  net.SendIP.push_back(dotted);
}

void TSetupController::SendIPRemoveClick() { EraseSelected(model_.Net.SendIP, model_.Net.SendIPIndex); }

void TSetupController::TabSheet34Exit() {
  // An empty list is a warning only: move_allowed_ is not touched and the user may go on.
  if (!model_.Net.SendIP.empty()) return;
  env_.Prompts->Message(
      "WARNING: There are no addresses enabled to send email.\r\nTesserMail will not encrypt any message in "
      "this "
      "configuration");
}

void TSetupController::TabSheet35Exit() {
  const TNetworkModel& net = model_.Net;
  const bool relay = !net.RelayIP.empty() && !net.RelayPort.empty();
  const bool dns = !model_.PrimaryDNS.empty();
  const char* refused = nullptr;
  switch (net.RelayType) {
    case TRelayType::RelayOnly:
      if (!relay)
        refused = "You have selected to use a relay server but have not enter a valid relay server address";
      break;
    case TRelayType::RelayAndDns:
      if (!relay || !dns)
        refused =
            "You have selected to use a relay server and DNS but have not enter a valid relay server address "
            "or DNS Primary Server IP";
      break;
    case TRelayType::DnsOnly:
      if (!dns) refused = "You have selected to use DNS but have not enter a valid DNS Primary Server IP";
      break;
  }
  if (refused == nullptr) return;
  env_.Prompts->Message(refused);
  move_allowed_ = false;
}

void TSetupController::Button7Click() {
  const TNetworkModel& net = model_.Net;
  if (net.RelayIP.empty()) {
    env_.Prompts->Message(
        "Please enter then IP address of your Relay Server before pressing the test button");
    return;
  }
  // The outcome is only shown; RelayIP keeps what was typed, whereas the internal server's test
  // rewrites its address.
  env_.Prompts->Message(TestMailServer(net.RelayIP, net.RelayPort, env_.ServerReplyWait).Message);
}

void TSetupController::TabSheet36Enter() {
  // Built anew at each entry, so changes on earlier pages show up. The same lines are kept for
  // NetworkSummaryLines, which therefore shows the report as of the last visit to this page.
  model_.Net.GateConfig = GatewayReportLines(model_.Net, model_.PrimaryDNS, model_.SecondaryDNS);
}

// Appends to lines and leaves what the caller already put there. A gateway adds its stored report;
// otherwise there are four heading lines and four for each ticked protocol, so SMTP and POP3 alone
// give 4 + 2 * 4 = 12.
void TSetupController::NetworkSummaryLines(std::vector<std::string>& lines) const {
  if (gateway_) {
    lines.insert(lines.end(), model_.Net.GateConfig.begin(), model_.Net.GateConfig.end());
    return;
  }
  for (const char* line : {" ", "Network Configuration Address", "-----------------------------", " "})
    lines.emplace_back(line);
  for (const TProtocolRoute& route : ProtocolRoutes(model_.Net)) {
    if (!route.Ticked) continue;
    lines.push_back(std::string("TesserMail ") + route.Protocol + " Connection");
    lines.push_back("IP Address " + route.Listen + " port " + route.ListenPort);
    lines.emplace_back("Network Configuration Address");
    lines.push_back("IP Address " + route.Server + " port " + route.ServerPort);
  }
}

}  // namespace tesser
