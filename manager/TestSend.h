#pragma once
// The network steps of the connection test: reading a listener's greeting, and one SMTP dialogue that
// hands a test message to a server. Each reply is read to its last line and judged by its code alone,
// so a refusal that happens to hold "25" or "220" in its text is still a refusal.
#include <chrono>
#include <cstddef>
#include <string>

#include "platform/Exception.h"
#include "platform/Socket.h"

namespace tesser {

// The dialogue failed; the message is the text the test log shows.
TM_DECLARE_EXCEPTION(ETestSendError, Exception);

// Longest reply line read; a longer one fails the step.
inline constexpr std::size_t kTestReplyLineCap = 1000;

// The waits of one dialogue, and an event that ends every wait at once (a closed dialog).
struct TTestSendWaits {
  std::chrono::milliseconds Reply{std::chrono::seconds(60)};
  std::chrono::milliseconds Saved{std::chrono::seconds(600)};
  const WakeEvent* Stop = nullptr;
};

// The first line the listener at host:port sends, without its line end, waiting up to wait for the
// connection and then for the line; empty when there is none (refused, silent, closed, a bad port).
// Never raises.
std::string ProbeListener(const std::string& host, const std::string& port, std::chrono::milliseconds wait,
                          const WakeEvent* stop = nullptr);

// Greeting (220), HELO, MAIL, RCPT (2xx each), DATA (354), the whole text and, unless it holds one, the
// end marker (2xx), then QUIT (its reply read and ignored). Raises ETestSendError naming the step and
// the reply's last line, or ESocketError when the connection fails.
void SendTestMessage(const std::string& recipient, const std::string& host, const std::string& port,
                     const std::string& text, const std::string& sender, const std::string& helo,
                     const TTestSendWaits& waits = {});

// The key upper-cased; of a key "peer TO local" the text after the first "TO".
std::string MapKeyHost(const std::string& key);

// The text after "@"; the whole text when there is none.
std::string DomainOfTestAddress(const std::string& address);

}  // namespace tesser
