/*
 * Feeds the log redactor the lines of mail logons and checks what it would have the log show.
 * Client lines go through ClientLine, which returns the text to log, and server lines through
 * ServerLine, which returns them unchanged but may end the exchange. The redactor keeps state
 * between the two, so lines must be given in the order they were relayed, and every exchange or
 * case gets a fresh redactor. The first test also writes the results through a RouterLog and
 * searches the file; the other two check single commands and single replies.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/testing/TempDir.h"
#include "proxy/server/LogRedactor.h"
#include "proxy/server/RouterLog.h"

namespace tesser {
namespace {

// One relayed line: from the client (with what the log must show) or from the server.
struct Line {
  char from;  // 'C' client, 'S' server
  std::string text;
  std::string logged;  // client lines: the text after "> FORWARD CMD:"
};

// One logon conversation, with the protocol its log is opened for and the strings that must not
// occur anywhere in that log. A password with a blank is listed in pieces, such as " pw", so that
// masking just its first word would be noticed.
struct Exchange {
  std::string name;
  std::string protocol;
  std::vector<Line> lines;  // the last is an ordinary command after the exchange, logged in clear
  std::vector<std::string> secrets;
};

// Base64 of "\0alice\0<password>" (PLAIN) and of the AUTH LOGIN answers.
const std::vector<Exchange> kExchanges = {
    {"Pop3UserPass",
     "POP3",
     {{'C', "USER alice", "USER alice"},
      {'S', "+OK send PASS", ""},
      {'C', "pass s3cret pw", "pass ***"},
      {'S', "+OK logged in", ""},
      {'C', "STAT", "STAT"}},
     {"s3cret", " pw"}},
    {"Pop3Apop",
     "POP3",
     {{'C', "APOP alice c4c9334bac560ecc979e58001b3e22fb", "APOP alice ***"},
      {'S', "+OK maildrop has 2 messages", ""},
      {'C', "LIST", "LIST"}},
     {"c4c9334bac560ecc979e58001b3e22fb"}},
    {"Pop3AuthPlain",
     "POP3",
     {{'C', "AUTH PLAIN", "AUTH ***"},
      {'S', "+ ", ""},
      {'C', "AGFsaWNlAHBvcHB3", "***"},
      {'S', "+OK Logged in.", ""},
      {'C', "STAT", "STAT"}},
     {"AGFsaWNlAHBvcHB3"}},
    {"ImapTaggedLogin",
     "IMAP",
     {{'C', "a1 LOGIN alice \"pa ss\"", "a1 LOGIN ***"},
      {'S', "a1 OK LOGIN completed", ""},
      {'C', "a2 SELECT INBOX", "a2 SELECT INBOX"}},
     {"pa ss"}},
    {"ImapLoginWithLiterals",
     "IMAP",
     {{'C', "a1 login {5}", "a1 login ***"},
      {'S', "+ Ready for literal data", ""},
      {'C', "alice {9}", "***"},
      {'S', "+ Ready for literal data", ""},
      {'C', "s3c", "***"},  // a literal may hold line breaks: "s3c\r\nr3t!"
      {'C', "r3t!", "***"},
      {'S', "* CAPABILITY IMAP4rev1 IDLE", ""},
      {'S', "a1 OK Logged in", ""},
      {'C', "a2 LIST \"\" *", "a2 LIST \"\" *"}},
     {"s3c", "r3t!"}},
    {"ImapAuthenticate",
     "IMAP",
     {{'C', "A001 authenticate PLAIN", "A001 authenticate ***"},
      {'S', "+ ", ""},
      {'C', "AGFsaWNlAGltYXBwdw==", "***"},
      {'S', "A001 OK Success", ""},
      {'C', "A002 NOOP", "A002 NOOP"}},
     {"AGFsaWNlAGltYXBwdw=="}},
    {"SmtpAuthPlainInline",
     "SMTP",
     {{'C', "AUTH PLAIN AGFsaWNlAHNtdHBwdw==", "AUTH ***"},
      {'S', "235 2.7.0 Authentication successful", ""},
      {'C', "MAIL FROM:<alice@example.org>", "MAIL FROM:<alice@example.org>"}},
     {"AGFsaWNlAHNtdHBwdw=="}},
    {"SmtpAuthPlainContinuation",
     "SMTP",
     {{'C', "auth plain", "auth ***"},
      {'S', "334 ", ""},
      {'C', "AGFsaWNlAGNvbnRwdw==", "***"},
      {'S', "235 2.7.0 Authentication successful", ""},
      {'C', "RCPT TO:<bob@example.org>", "RCPT TO:<bob@example.org>"}},
     {"AGFsaWNlAGNvbnRwdw=="}},
    {"SmtpAuthLogin",
     "SMTP",
     {{'C', "AUTH LOGIN", "AUTH ***"},
      {'S', "334 VXNlcm5hbWU6", ""},
      {'C', "YWxpY2U=", "***"},
      {'S', "334 UGFzc3dvcmQ6", ""},
      {'C', "bG9naW5wdw==", "***"},
      {'S', "535 5.7.8 Authentication credentials invalid", ""},
      {'C', "QUIT", "QUIT"}},
     {"YWxpY2U=", "bG9naW5wdw=="}},
};

TEST(LogRedactorTest, ExchangesLeaveNoSecretInTheLogAndEndAtTheFinalReply) {
  testing::TempDir folder;
  // The folder and the registry value are in place before the first RouterLog is made.
  std::filesystem::create_directory(folder.Path() / "LOGS");
  Registry registry;
  ASSERT_TRUE(registry.OpenKey(kCurrentVersionKey, true));
  registry.WriteString("exePath", folder.Path().string());

  std::uint32_t id = 0;
  for (const Exchange& exchange : kExchanges) {
    SCOPED_TRACE(exchange.name);
    // A new number for each exchange, so that the search below concerns this exchange's log.
    RouterLog log(++id, exchange.protocol, 1);
    LogRedactor redactor;
    for (const Line& line : exchange.lines) {
      if (line.from == 'C') {
        const std::string logged = redactor.ClientLine(line.text);
        EXPECT_EQ(logged, line.logged) << line.text;
        log.WriteRouterLog(1, "> FORWARD CMD:" + logged);
      } else {
        // The reply is logged as it came; the call matters for the state it leaves, which decides
        // whether the next client line is masked.
        EXPECT_EQ(redactor.ServerLine(line.text), line.text);
        log.WriteRouterLog(1, "< RESPONSE CMD:" + line.text);
      }
    }
    // By now the last, ordinary command has passed, so an exchange still open would mean that its
    // final reply was missed.
    EXPECT_FALSE(redactor.InExchange());

    // The log object is still alive here, so its lines must reach the file as they are written,
    // not when it is closed.
    std::ifstream in(log.Path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    for (const std::string& secret : exchange.secrets)
      EXPECT_EQ(text.str().find(secret), std::string::npos) << secret;
    // Masking everything would pass the search above, so the closing command must appear in full,
    // up to its line break.
    EXPECT_NE(text.str().find(":> FORWARD CMD:" + exchange.lines.back().text + "\r\n"), std::string::npos);
  }
}

// The flag tells whether client lines after this one would be masked too. A LOGIN with its
// password on the same line is complete and opens no exchange, while one ending in "{6+}" does,
// since the password follows on a later line.
TEST(LogRedactorTest, MasksCommandsInAnyCaseAndLeavesOtherLinesAlone) {
  struct Case {
    std::string line;
    std::string logged;
    bool exchange;
  };
  const Case cases[] = {
      {"PASS", "PASS", false},                         // nothing to hide
      {"Pass\tpw with blanks", "Pass ***", false},     //
      {"APOP alice", "APOP ***", false},               // one word may be the digest
      {"x LOGIN alice secret", "x LOGIN ***", false},  //
      {"x LOGIN alice {6+}", "x LOGIN ***", true},     // a non-synchronising literal
      {"AUTH", "AUTH", true},                          // asks for the list; the reply ends it
      {"USER alice", "USER alice", false},             //
      {"RETR 1", "RETR 1", false},                     //
      {"", "", false},                                 //
  };
  for (const Case& c : cases) {
    LogRedactor redactor;
    EXPECT_EQ(redactor.ClientLine(c.line), c.logged) << c.line;
    EXPECT_EQ(redactor.InExchange(), c.exchange) << c.line;
  }
}

// What ends an exchange depends on the command that began it. "+ " and 334 ask for more and keep
// it open, whereas "+OK", "-ERR" and 235 are final. An untagged "* OK" leaves a tagged
// AUTHENTICATE open, as its answer must carry the tag a1, but ends a plain AUTH.
TEST(LogRedactorTest, ContinuationsKeepTheExchangeAndOtherServerLinesEndIt) {
  struct Case {
    std::string command;
    std::string reply;
    bool still_masking;
  };
  const Case cases[] = {
      {"AUTH LOGIN", "334 UGFzc3dvcmQ6", true},
      {"AUTH LOGIN", "235 ok", false},
      {"AUTH PLAIN", "+ ", true},
      {"AUTH PLAIN", "+OK", false},
      {"AUTH PLAIN", "-ERR no", false},
      {"a1 AUTHENTICATE PLAIN", "* OK still", true},
      {"a1 AUTHENTICATE PLAIN", "a1 NO", false},
      {"AUTH PLAIN", "* OK", false},  // untagged ends
  };
  for (const Case& c : cases) {
    LogRedactor redactor;
    redactor.ClientLine(c.command);
    redactor.ServerLine(c.reply);
    EXPECT_EQ(redactor.InExchange(), c.still_masking) << c.command << " / " << c.reply;
    // The same text is sent in every case, so the state is also seen in its effect: masked while
    // the exchange lasts, logged as it is once the reply has ended it.
    EXPECT_EQ(redactor.ClientLine("c2VjcmV0"), c.still_masking ? "***" : "c2VjcmV0");
  }
}

}  // namespace
}  // namespace tesser
