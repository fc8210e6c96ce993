#pragma once
// The dot rule of SMTP and POP3 data: the data ends with a line holding only ".", and every line of
// the message that begins with "." travels with one more in front. The readers of captured data (the
// proxy's rewrite, the viewer, the control) take the message back out here, and the proxy's writers
// put it back in before text goes out as data again.
#include <string>
#include <string_view>

namespace tesser {

// The message text of SMTP data: without the final "\r\n.\r\n" (when the data ends with it; data that
// is only ".\r\n" gives ""), and with the first dot taken from every line that begins with a dot.
// Never fails; data without the end marker is un-stuffed as it is.
std::string UnstuffSmtpData(std::string_view data);

// Text made ready to travel as data: every line that begins with a dot gets one more. The text is
// taken to begin at the start of a line. Never fails.
std::string StuffDots(std::string_view text);

}  // namespace tesser
