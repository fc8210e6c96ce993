// SMTP replies read whole and judged by their code.
#include <gtest/gtest.h>

#include <deque>

#include "mail/SmtpReply.h"

namespace tesser {
namespace {

// Serves the lines one per call and then nullopt, which stands for a closed connection. The deque
// is taken by value, so the caller's lines stay intact for the failure messages.
TSmtpReply Read(std::deque<std::string> lines) {
  return ReadSmtpReply([&lines]() -> std::optional<std::string> {
    if (lines.empty()) return std::nullopt;
    std::string line = lines.front();
    lines.pop_front();
    return line;
  });
}

TEST(SmtpReplyTest, ReadsToTheLastLineAndJudgesItsCode) {
  struct Case {
    std::deque<std::string> lines;
    std::size_t taken;
    int code;
    bool positive;
  };
  // A hyphen after the code announces another line; a blank, or nothing as in "250", ends the
  // reply. Lines after that are not taken. A malformed code or an unfinished reply gives 0, and
  // 354 keeps its code without counting as positive.
  const std::vector<Case> cases = {
      {{"250 ok", "220 next"}, 1, 250, true},
      {{"250-mail.example.test", "250-SIZE 10", "250 HELP", "x"}, 3, 250, true},
      {{"550 5.7.25 no reverse DNS"}, 1, 550, false},  // "25" inside the text does not make it good
      {{"452-4.2.2 mailbox full", "452 4.2.2 try later"}, 2, 452, false},
      {{"354 go ahead"}, 1, 354, false},
      {{"250"}, 1, 250, true},
      {{"25x ok"}, 1, 0, false},
      {{"250-first"}, 1, 0, false},  // closed inside the reply
      {{}, 0, 0, false},
  };
  for (const Case& c : cases) {
    const TSmtpReply reply = Read(c.lines);
    // front() on an empty deque is undefined, hence the check for the case without lines.
    EXPECT_EQ(reply.Lines.size(), c.taken) << (c.lines.empty() ? "" : c.lines.front());
    EXPECT_EQ(reply.Code, c.code) << (c.lines.empty() ? "" : c.lines.front());
    EXPECT_EQ(reply.Positive(), c.positive) << (c.lines.empty() ? "" : c.lines.front());
  }
}

TEST(SmtpReplyTest, EndlessContinuationStopsAtTheCap) {
  std::size_t served = 0;
  // This source never ends, so the cap alone stops the reading. The count shows that no line is
  // requested beyond it, and the code stays 0 although the lines carry 250.
  const TSmtpReply reply = ReadSmtpReply([&served]() -> std::optional<std::string> {
    ++served;
    return "250-again";
  });
  EXPECT_EQ(served, TSmtpReply::MaxLines);
  EXPECT_EQ(reply.Code, 0);
}

TEST(SmtpReplyTest, TextKeepsEveryLineForRelaying) {
  const TSmtpReply reply = Read({"452-4.2.2 mailbox full", "452 4.2.2 try later"});
  // Text puts CRLF after each line, the last included; Last returns its line without one.
  EXPECT_EQ(reply.Text(), "452-4.2.2 mailbox full\r\n452 4.2.2 try later\r\n");
  EXPECT_EQ(reply.Last(), "452 4.2.2 try later");
}

}  // namespace
}  // namespace tesser
