/*
 * Plays the answer file into the wizard's network pages, one active page at a time. Each call
 * looks up that page's fields, puts them into the models and runs the page's button handlers where
 * it has any. Only the installation type page returns true, because its button has already moved
 * the walk on; for the others the caller has to do so.
 */
#include "setup/NetworkHeadless.h"

#include <algorithm>
#include <array>

#include "platform/AsciiText.h"

namespace tesser {
namespace {

// These names must match the ones ApplyNetworkFields looks up. The size is fixed: with fewer names
// than 30, the rest would be empty and match an empty name.
constexpr std::array<std::string_view, 30> kNetworkFields{
    "RegName",     "ServerName",   "RegAddress", "InstallType", "SMTP",        "POP3",
    "IMAP",        "NetSMTP",      "NetPOP3",    "NetIMAP",     "NetSMTPPort", "NetPOP3Port",
    "NetIMAPPort", "TesSMTP",      "TesPOP3",    "TesIMAP",     "TesSMTPPort", "TesPOP3Port",
    "TesIMAPPort", "AccountsFile", "gwFirewall", "TES_IPList",  "InternalIP",  "InternalPort",
    "SendIP",      "RelayType",    "RelayIP",    "RelayPort",   "DNS1",        "DNS2"};

}  // namespace

bool IsNetworkField(std::string_view name) {
  return std::any_of(kNetworkFields.begin(), kNetworkFields.end(),
                     [&](std::string_view known) { return SameTextAscii(known, name); });
}

bool ApplyNetworkFields(TSetupController& controller, const THeadlessAnswers& answers) {
  TSetupModel& model = controller.Model();
  TNetworkModel& net = model.Net;
  // A field that is absent leaves the control as it was; one given with an empty value clears it.
  const auto set = [&](std::string_view name, std::string& control) {
    if (const std::string* value = HeadlessField(answers, name)) control = TrimBlanks(*value);
  };
  const auto tick = [&](std::string_view name, bool& control) {
    if (const std::string* value = HeadlessField(answers, name)) control = HeadlessTrue(*value);
  };
  switch (controller.ActivePage()) {
    case TPage::Page27:
      set("RegName", net.RegName);
      set("ServerName", net.ServerName);
      set("RegAddress", net.RegAddress);
      return false;
    case TPage::Page31: {
      // Any other type, or none at all, chooses the standard network installation.
      const std::string* type = HeadlessField(answers, "InstallType");
      if (type != nullptr && SameTextAscii(TrimBlanks(*type), "Gateway"))
        controller.InsGateClick();
      else
        controller.StndNetClick();
      return true;
    }
    case TPage::Page22:
      tick("SMTP", net.SMTP);
      tick("POP3", net.POP3);
      tick("IMAP", net.IMAP);
      set("NetSMTP", net.NetSMTP);
      set("NetPOP3", net.NetPOP3);
      set("NetIMAP", net.NetIMAP);
      set("NetSMTPPort", net.NetSMTPPort);
      set("NetPOP3Port", net.NetPOP3Port);
      set("NetIMAPPort", net.NetIMAPPort);
      return false;
    case TPage::Page23:
      set("TesSMTP", net.TesSMTP);
      set("TesPOP3", net.TesPOP3);
      set("TesIMAP", net.TesIMAP);
      set("TesSMTPPort", net.TesSMTPPort);
      set("TesPOP3Port", net.TesPOP3Port);
      set("TesIMAPPort", net.TesIMAPPort);
      return false;
    case TPage::Page24:
      if (const std::string* file = HeadlessField(answers, "AccountsFile"))
        controller.LoadAccountFile(std::string(TrimBlanks(*file)));
      return false;
    case TPage::Page20:
      tick("gwFirewall", net.gwFirewall);
      return false;
    case TPage::Page32:
      if (const std::string* list = HeadlessField(answers, "TES_IPList")) {
        // A list that is given replaces the entries, even when it is empty. The index is reset
        // with it, since an old one could point at an entry that is gone.
        net.TES_IPList.clear();
        net.TesIPIndex = -1;
        for (const std::string& entry : HeadlessList(*list)) {
          // Add takes its entry from this control, so each one is placed there before the click.
          net.TestIP = entry;
          controller.ADDTesIPClick();
        }
      }
      return false;
    case TPage::Page33:
      set("InternalIP", net.InternalIP);
      set("InternalPort", net.InternalPort);
      // The test runs once both fields are set, and also when neither was given.
      controller.TestInternalClick();
      return false;
    case TPage::Page34:
      if (const std::string* list = HeadlessField(answers, "SendIP")) {
        net.SendIP.clear();
        net.SendIPIndex = -1;
        // As with the address list of Page32, each entry passes through the control and its Add
        // button.
        for (const std::string& entry : HeadlessList(*list)) {
          net.AddSendIP = entry;
          controller.SendiPAddClick();
        }
      }
      return false;
    case TPage::Page35:
      if (const std::string* type = HeadlessField(answers, "RelayType")) {
        const std::string value(TrimBlanks(*type));
        // Accepting just these three texts makes the conversion below yield 0 to 2; "01" or an
        // empty value is refused.
        if (value != "0" && value != "1" && value != "2")
          throw ESetupError("RelayType must be 0, 1 or 2, not " + value);
        net.RelayType = static_cast<TRelayType>(value[0] - '0');
      }
      set("RelayIP", net.RelayIP);
      set("RelayPort", net.RelayPort);
      set("DNS1", model.PrimaryDNS);
      set("DNS2", model.SecondaryDNS);
      // The relay is tested after its address and port are set, and not at all when only DNS is
      // used.
      if (net.RelayType != TRelayType::DnsOnly) controller.Button7Click();
      return false;
    default:
      return false;
  }
}

}  // namespace tesser
