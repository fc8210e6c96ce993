#pragma once
// One SMTP reply as a server sends it: lines "250-..." continued until the line whose fourth character is
// not "-", and that line's three-digit code. Every program of the suite that speaks SMTP to a server (the
// proxy's routers, its queue, the connection test, set-up) judges replies by that code, never by a
// substring of the text, and relays a reply with all its lines.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tesser {

struct TSmtpReply {
  static constexpr std::size_t MaxLines = 100;

  std::vector<std::string> Lines;  // without CR LF
  int Code = 0;                    // 0: no reply (time-out, closed, or a malformed last line)

  bool Empty() const { return Lines.empty(); }
  // 2xx.
  bool Positive() const { return Code >= 200 && Code < 300; }
  // Every line followed by CR LF, as it is relayed.
  std::string Text() const;
  // The last line ("" when none).
  std::string Last() const { return Lines.empty() ? std::string() : Lines.back(); }
};

// Reads the lines of one reply from next_line, which gives one line without its end, or nothing on a
// time-out or close. A reply of more than MaxLines lines ends there with code 0.
TSmtpReply ReadSmtpReply(const std::function<std::optional<std::string>()>& next_line);

// The three-digit code at the start of a line, or 0.
int SmtpReplyCode(const std::string& line);

}  // namespace tesser
