#pragma once
// The connection test of an installation: every local address the proxy should listen on is probed for
// its greeting, a test message goes through each SMTP mapping, and one more goes to the mail exchanger
// that DNS (or Local.dns) gives for the test recipient's domain. The results come out as text blocks for
// the log and five check marks. No Qt: the dialog and set-up drive it through callbacks.
//
// Nothing here raises once the settings are read: every failure is a log block.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/Socket.h"
#include "proxy/server/MXLookup.h"

namespace tesser {

// A sender for installations that name none; the recipient is a mailbox that can never exist, so a test
// that reaches the internet delivers nowhere.
inline constexpr char kTestSenderPlaceholder[] = "autotest@localhost";
inline constexpr char kTestRecipient[] = "certificates@tessermail.invalid";

inline constexpr char kTestFailedMessage[] =
    "At least one test failed, please review the test log on the right of the test screen.\r\n"
    "If you are not connected to the internet you may wish to do so now and repeat the tests.";

// The log's line when no mail host was found for the test recipient's domain (lookup: the lookup's "ERR"
// text): the delivery through DNS was not tried.
inline std::string DnsNotTriedText(const std::string& domain, const std::string& lookup) {
  return "DNS Sending not tried: no mail host found for " + domain + " (" + lookup + ")\r\n";
}

// What the test reads from WS.INI and the registry, once.
struct TConnectionTestSettings {
  std::vector<std::string> MapKeys;  // [OUTMAPSERVER] key names, in file order
  std::string SMTPPort = "25";
  std::string IMAPPort = "143";
  std::string POP3Port = "110";
  bool EnableSMTP = false;
  bool EnableIMAP = false;
  bool EnablePOP3 = false;
  std::string Sender = kTestSenderPlaceholder;
  std::string DNSServer1;
  std::string DNSServer2;
  std::string Version;
};

// WS.INI (SettingsFilePath) and the version text of the previous product's registry key. A missing file
// reads as the defaults; raises EIniFileException when it cannot be read.
TConnectionTestSettings ReadConnectionTestSettings();

struct TConnectionTestOptions {
  std::string Recipient = kTestRecipient;
  std::chrono::milliseconds ProbeWait{std::chrono::seconds(30)};
  std::chrono::milliseconds ReplyWait{std::chrono::seconds(60)};
  std::chrono::milliseconds SavedWait{std::chrono::seconds(600)};
  std::chrono::milliseconds DnsWait{std::chrono::seconds(30)};
  // How the DNS step reaches the network: the lookup's ports and probes, and the SMTP port the message
  // goes to. The resolve_host of the lookup also turns the host found into the address sent to. The
  // defaults are the real ones.
  TMXLookupOptions Lookup;
  std::string DnsSendPort = "25";
};

// The five check boxes.
enum class TTestCheck { Listen, Out, In, DNS, OK };

struct TConnectionTestEvents {
  std::function<void()> Started;                         // boxes cleared, log emptied
  std::function<void(const std::string& block)> Logged;  // lines ending in CR LF
  std::function<void(TTestCheck check, bool on)> Checked;
  std::function<void(const std::string& text)> Failed;  // the closing message
};

class TConnectionTester {
 public:
  // Reads the settings now (ReadConnectionTestSettings); a later change is not seen.
  explicit TConnectionTester(TConnectionTestOptions options = {});
  TConnectionTester(TConnectionTestSettings settings, TConnectionTestOptions options);

  const TConnectionTestSettings& Settings() const { return settings_; }
  const TConnectionTestOptions& Options() const { return options_; }

  // The six lines sent, each ending in CR LF.
  std::string TestMessage() const;

  // One whole test, in the calling thread; True when no test failed. Runs may follow each other, never
  // overlap.
  bool Run(const TConnectionTestEvents& events);

  // Ends the waits of a run in progress (from any thread); the run then fails its remaining steps
  // quickly and skips the DNS step. The next run clears it.
  void Stop() {
    stopped_ = true;
    stop_.Signal();
  }

 private:
  void TestKeyWithPort(const std::string& key);
  void TestKeyWithoutPort(const std::string& key);
  void TestDns();
  bool Send(const std::string& host, const std::string& port);
  void Log(const std::string& block) const;
  void Check(TTestCheck check, bool on = true) const;

  TConnectionTestSettings settings_;
  TConnectionTestOptions options_;
  const TConnectionTestEvents* events_ = nullptr;
  bool failed_ = false;
  std::string failure_;
  WakeEvent stop_;
  std::atomic<bool> stopped_{false};
};

}  // namespace tesser
