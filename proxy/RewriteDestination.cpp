/*
 * Puts composed lines and whole texts onto a byte stream under the dot rule, or into a list of
 * plain lines.
 */
#include "proxy/RewriteDestination.h"

#include "mail/DotStuffing.h"
#include "proxy/EnvelopeHelpers.h"

namespace tesser {

void TSocketFormDestination::WriteLine(std::string_view line) {
  std::string bytes = StuffDots(line);
  bytes += "\r\n";
  Send(bytes);
}

void TSocketFormDestination::WriteText(std::string_view text, bool received) {
  if (text.empty()) return;
  if (received)
    Send(text);
  else
    Send(StuffDots(text));
  // A text cut between CR and LF gets just the missing LF: "a\r" leaves as "a\r\n", with no extra
  // empty line.
  if (text.back() != '\n' && text.back() != '\r')
    Send("\r\n");
  else if (text.back() == '\r')
    Send("\n");
}

void TSocketFormDestination::WriteStatus(std::string_view word) {
  StopKeepAlive();
  Send(std::string(word) + "\r\n");
}

void TListDestination::WriteText(std::string_view text, bool /*received*/) {
  AppendTextToList(list_, text, text.size());
}

}  // namespace tesser
