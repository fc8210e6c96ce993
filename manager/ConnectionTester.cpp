/*
 * Runs a connection test in stages: clear the marks, probe the mapped local addresses, try a
 * delivery through DNS, then report the verdict. Failures add up in failed_, while failure_
 * carries the error text of the latest send to the step that logs it. An address with a port has
 * to answer, and on the SMTP port it must also accept a message. An address without one is probed
 * on the ports of the enabled protocols, and silence there does not fail the run. The callbacks
 * are reachable through events_ during Run alone, so the private steps depend on being called from
 * it.
 */
#include "manager/ConnectionTester.h"

#include <exception>

#include "manager/TestSend.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "proxy/SuiteSettings.h"

namespace tesser {
namespace {

constexpr char kVersionKey[] = "\\Software\\QOR\\TesserMail\\Version\\";
constexpr char kHeloName[] = "localhost";

std::string ReadVersionText() {
  try {
    Registry registry;
    if (!registry.OpenKeyReadOnly(kVersionKey)) return "";
    return registry.ReadString("Version");
  } catch (const std::exception&) {
    // A version written as another type, or an unreadable hive, only leaves the line empty.
    return "";
  }
}

}  // namespace

TConnectionTestSettings ReadConnectionTestSettings() {
  const TSuiteSettings ini{IniFile(SettingsFilePath())};
  TConnectionTestSettings settings;
  settings.MapKeys = ini.Ini().ReadSection("OUTMAPSERVER");
  // The field's initial value is passed as its own fallback, so a missing port keeps the struct's
  // default.
  settings.SMTPPort = ini.ServicePort("SMTP", settings.SMTPPort);
  settings.IMAPPort = ini.ServicePort("IMAP", settings.IMAPPort);
  settings.POP3Port = ini.ServicePort("POP3", settings.POP3Port);
  // Unlike the proxy, the test takes a protocol as switched off unless WS.INI switches it on.
  settings.EnableSMTP = ini.ServiceEnabled("SMTP", false);
  settings.EnableIMAP = ini.ServiceEnabled("IMAP", false);
  settings.EnablePOP3 = ini.ServiceEnabled("POP3", false);
  settings.Sender = ini.Ini().ReadString("ZEZUVOZUD", "Sender", kTestSenderPlaceholder);
  settings.DNSServer1 = ini.DnsServer1();
  settings.DNSServer2 = ini.DnsServer2();
  settings.Version = ReadVersionText();
  return settings;
}

TConnectionTester::TConnectionTester(TConnectionTestOptions options)
    : TConnectionTester(ReadConnectionTestSettings(), std::move(options)) {}

// Takes ready settings and so reads neither WS.INI nor the registry.
TConnectionTester::TConnectionTester(TConnectionTestSettings settings, TConnectionTestOptions options)
    : settings_(std::move(settings)), options_(std::move(options)) {}

// The empty line after Subject ends the mail header; the version line and a last empty line form
// the body.
std::string TConnectionTester::TestMessage() const {
  return "From: \"Auto Test\" <" + settings_.Sender + ">\r\n" + "To: <" + options_.Recipient + ">\r\n" +
         "Subject: Test Message\r\n" + "\r\n" + "Testing Version " + settings_.Version + "\r\n" + "\r\n";
}

bool TConnectionTester::Run(const TConnectionTestEvents& events) {
  // Points at the caller's object, which outlives the call; the pointer is cleared before
  // returning so that it cannot dangle.
  events_ = &events;
  stopped_ = false;
  stop_.Reset();
  failed_ = false;
  if (events.Started) events.Started();
  for (TTestCheck check :
       {TTestCheck::Listen, TTestCheck::Out, TTestCheck::In, TTestCheck::DNS, TTestCheck::OK})
    Check(check, false);

  for (const std::string& key : settings_.MapKeys) {
    // Shows that listening was tried, not that it worked: the mark comes before the probe and
    // stays off when there are no mappings.
    Check(TTestCheck::Listen);
    if (key.find(':') != std::string::npos)
      TestKeyWithPort(key);
    else
      TestKeyWithoutPort(key);
  }
  TestDns();

  Check(TTestCheck::OK, !failed_);
  if (failed_ && events.Failed) events.Failed(kTestFailedMessage);
  events_ = nullptr;
  return !failed_;
}

void TConnectionTester::TestKeyWithPort(const std::string& key) {
  const std::string mapped = MapKeyHost(key);
  const std::size_t colon = mapped.find(':');
  std::string host = mapped.substr(0, colon);
  // At most ten characters are taken as the port. Without a colon the port is empty, and the host
  // above is the whole text.
  const std::string port = colon == std::string::npos ? "" : mapped.substr(colon + 1, 10);
  // The last match wins, as the ports may share a number; a port of no service is still probed.
  std::string type = "Unknown";
  // If SMTP and POP3 both use "110", the type ends as POP3 and no test message is sent through
  // this mapping.
  if (port == settings_.SMTPPort) type = "SMTP";
  if (port == settings_.POP3Port) type = "POP3";
  if (port == settings_.IMAPPort) type = "IMAP";
  if (host == "0.0.0.0") host = "127.0.0.1";

  const std::string greeting = ProbeListener(host, port, options_.ProbeWait, &stop_);
  if (greeting.empty()) {
    Log("Test FAILED\r\nConnection Type " + type + "\r\n" + "Route " + key + "\r\n" + "Response " + "\r\n");
    failed_ = true;
    return;
  }
  Log("Test Successful\r\nConnection Type " + type + "\r\n" + "Route " + key + "\r\n" + "Response " +
      greeting + "\r\n");
  if (type == "POP3" || type == "IMAP") Check(TTestCheck::In);
  // Receiving protocols and unknown ports are done once they have greeted; the message is for
  // SMTP.
  if (type != "SMTP") return;

  Check(TTestCheck::Out);
  if (Send(host, port)) {
    Log("Completed Sending Test\r\nConnection Type " + type + "\r\n" + "Sending Host " + host + " port " +
        port + "\r\n");
  } else {
    Log("Failed Sending Test\r\nConnection Type " + type + "\r\n" + "Route " + key + "\r\n" + "Response " +
        failure_ + "\r\n");
    failed_ = true;
  }
}

void TConnectionTester::TestKeyWithoutPort(const std::string& key) {
  const std::string host = MapKeyHost(key);
  // Leaves failed_ alone and sends no message, so a mapping without a port can add log blocks but
  // cannot fail the test.
  const auto probe = [&](const char* service, const std::string& port) {
    const std::string greeting = ProbeListener(host, port, options_.ProbeWait, &stop_);
    // A listener that does not answer here is only not logged.
    if (!greeting.empty())
      Log(std::string("Test Successful\r\n") + service + " Route " + key + "\r\n" + "Response " + greeting +
          "\r\n");
  };
  if (settings_.EnableSMTP) probe("SMTP", settings_.SMTPPort);
  if (settings_.EnablePOP3) {
    // Set before the probe, so the mark tells that a receiving protocol was tried, even if nothing
    // answers.
    Check(TTestCheck::In);
    probe("POP3", settings_.POP3Port);
  }
  if (settings_.EnableIMAP) {
    Check(TTestCheck::In);
    probe("IMAP", settings_.IMAPPort);
  }
}

void TConnectionTester::TestDns() {
  // A closed dialog does not wait for name servers.
  if (stopped_) return;
  const std::string domain = DomainOfTestAddress(options_.Recipient);
  const std::string host = LookupMailHost(settings_.DNSServer1, settings_.DNSServer2, domain,
                                          options_.DnsWait, true, options_.Lookup);
  // Nothing was sent, so nothing was tested: the mark stays off. No failure either, as before.
  if (host.starts_with("ERR")) {
    Log(DnsNotTriedText(domain, host));
    return;
  }
  Check(TTestCheck::DNS);
  // Without a resolver the host name itself is passed on as the destination. The log below names
  // the host found, not the address.
  const std::string address = options_.Lookup.resolve_host ? options_.Lookup.resolve_host(host) : host;
  if (Send(address, options_.DnsSendPort)) {
    Log("Completed Sending Test\r\nConnection Type DNS Sending\r\nDNS Resolved to " + host + " port " +
        options_.DnsSendPort + "\r\n");
  } else {
    Log("Test FAILED\r\nDNS Sending \r\nDNS Server 1 " + settings_.DNSServer1 + "\r\n" + "DNS Server 2 " +
        settings_.DNSServer2 + "\r\n" + "Response " + failure_ + "\r\n");
    failed_ = true;
  }
}

// Turns an exception into false plus its text in failure_, so a failed send does not end the run.
// Clearing the text first keeps an earlier failure out of a later log block.
bool TConnectionTester::Send(const std::string& host, const std::string& port) {
  failure_.clear();
  try {
    // Passing stop_ lets Stop, called from another thread, cut short the waits for replies. The
    // sender is given separately as well as in the message's From line.
    SendTestMessage(options_.Recipient, host, port, TestMessage(), settings_.Sender, kHeloName,
                    {.Reply = options_.ReplyWait, .Saved = options_.SavedWait, .Stop = &stop_});
    return true;
  } catch (const std::exception& e) {
    failure_ = e.what();
    return false;
  }
}

// Callbacks may be left empty, and the test then runs without reporting that part. Valid only
// while Run has events_ set.
void TConnectionTester::Log(const std::string& block) const {
  if (events_->Logged) events_->Logged(block);
}

void TConnectionTester::Check(TTestCheck check, bool on) const {
  if (events_->Checked) events_->Checked(check, on);
}

}  // namespace tesser
