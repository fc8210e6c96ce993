/*
 * Collects the lines of one reply and takes its code from the last of them, so a continued reply
 * is judged only once it is complete.
 */
#include "mail/SmtpReply.h"

namespace tesser {

int SmtpReplyCode(const std::string& line) {
  if (line.size() < 3) return 0;
  int code = 0;
  for (int i = 0; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  // "250", "250 OK" and "250-SIZE" all give 250, while "2500" gives 0.
  if (line.size() > 3 && line[3] != ' ' && line[3] != '-') return 0;
  return code;
}

std::string TSmtpReply::Text() const {
  std::string text;
  for (const std::string& line : Lines) text += line + "\r\n";
  return text;
}

TSmtpReply ReadSmtpReply(const std::function<std::optional<std::string>()>& next_line) {
  TSmtpReply reply;
  while (reply.Lines.size() < TSmtpReply::MaxLines) {
    std::optional<std::string> line = next_line();
    // When the source ends midway, the lines read so far are returned with code 0.
    if (!line) return reply;
    reply.Lines.push_back(std::move(*line));
    const std::string& last = reply.Lines.back();
    if (last.size() > 3 && last[3] == '-') continue;
    reply.Code = SmtpReplyCode(last);
    return reply;
  }
  return reply;
}

}  // namespace tesser
