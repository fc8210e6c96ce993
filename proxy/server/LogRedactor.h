#pragma once
// What a router may write to its debug log of the lines it relays. Client lines that carry a secret
// lose it: the arguments of PASS, AUTH, AUTHENTICATE and LOGIN become "***", of APOP the digest (the
// user name stays). An AUTH or AUTHENTICATE exchange, and a LOGIN sent with literals, masks every
// client line as "***" until the server's final reply: the exchange goes on while the server answers
// "334" (SMTP) or "+" (POP3 and IMAP, but not "+OK"), after an IMAP tag also while it sends untagged
// "*" data, and any other server line ends it. Commands are
// matched in any case, as the first word or after an IMAP tag; a line that only looks like one is
// masked too, as masking too much costs only a log line.
//
// One per connection; the router hands it every client line and every server line it relays (without
// CR LF), in the order they pass, or the masking of an exchange never ends. No call fails.
#include <string>
#include <string_view>

namespace tesser {

class LogRedactor {
 public:
  // The text to log for a line the client sent.
  std::string ClientLine(std::string_view line);
  // The text to log for a line the server sent (the line itself); it may end an exchange.
  std::string ServerLine(std::string_view line);

  // True while client lines are masked whole.
  bool InExchange() const { return in_exchange_; }

 private:
  bool in_exchange_ = false;
  bool exchange_tagged_ = false;
};

}  // namespace tesser
