// Logins and saved messages through each router at every DEBUG level: each side gets the other's bytes
// as sent, and no file under the installation holds a password, a login answer or a saved message's
// text afterwards, in any letter case.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/AsciiText.h"
#include "proxy/server/IMAPRouter.h"
#include "proxy/server/POPRouter.h"
#include "proxy/server/SMTPRouter.h"
#include "proxy/server/tests/RouterTestBed.h"

namespace tesser::testing {
namespace {

using TMakeRouter = std::function<std::unique_ptr<TRouterThread>(Socket, TRouterHost)>;

// Gives every router class the same factory signature, so one table can hold sessions for all
// three protocols. The router is built only when Run calls the factory with an accepted socket.
template <typename Router>
TMakeRouter Make() {
  return
      [](Socket accepted, TRouterHost host) { return std::make_unique<Router>(std::move(accepted), host); };
}

// Bytes one side sends; the other must receive exactly these.
struct Step {
  // Run treats any value other than 'C' as the server.
  char from;  // 'C' the mail program, 'S' the server
  std::string bytes;
};

// One scripted conversation. Its steps run strictly in turn, and its secrets are searched for in
// every file afterwards, whatever the DEBUG level.
struct Session {
  std::string name;
  TMakeRouter make;
  std::vector<Step> steps;
  std::vector<std::string> secrets;
  // (level, text): a line the log holds from that DEBUG level on, so that the log is not simply empty.
  std::vector<std::pair<int, std::string>> shown;
};

// The message text itself contains what look like a FETCH command and a password command, so a
// router that read the literal as commands would log parts of it. Both texts stand before
// kSessions because objects in one file are initialized in order and the table takes their sizes.
const std::string kAppended =
    "Subject: append-subject-31\r\n\r\nx UID FETCH 1 BODY[]\r\nfetch me, PASS append-body-32\r\n";
// Sent in the same step as its command, since the {n+} form of a literal does not wait for the
// server's go-ahead.
const std::string kAppendedPlus = "From: a@b\r\n\r\na5 uid fetch 2 body.peek[] append-body-33\r\n";

// An IMAP literal's count covers the bytes after the line end: {5} is "alice" and {15} is
// "lit-fetch-pw-22". The rest of the command follows the literal, which is why " {15}" comes
// straight after the name. Several secrets contain command words such as fetch or Retr, to catch a
// router that looks for commands inside them. Base64 answers are listed as secrets in the encoded
// form in which they are sent.
const std::vector<Session> kSessions = {
    {"ImapLogins",
     Make<TIMAPRouter>(),
     {{'S', "* OK ready\r\n"},
      {'C', "a1 LOGIN alice \"imap-fetch-pw1\"\r\n"},
      {'S', "a1 OK Logged in\r\n"},
      {'C', "a2 login {5}\r\n"},
      {'S', "+ Ready for literal data\r\n"},
      {'C', "alice {15}\r\n"},
      {'S', "+ Ready for literal data\r\n"},
      {'C', "lit-fetch-pw-22\r\n"},
      {'S', "a2 OK Logged in\r\n"},
      {'C', "a3 AUTHENTICATE PLAIN\r\n"},
      {'S', "+ \r\n"},
      {'C', "AGFsaWNlAGZldGNoLWF1dGgtcHcz\r\n"},  // "\0alice\0fetch-auth-pw3"
      {'S', "a3 OK Success\r\n"},
      {'C', "a4 UID FETCH 1 (FLAGS)\r\n"},
      {'S', "* 1 FETCH (UID 1 FLAGS ())\r\na4 OK Fetch completed.\r\n"}},
     {"imap-fetch-pw1", "lit-fetch-pw-22", "AGFsaWNlAGZldGNoLWF1dGgtcHcz"},
     {{0, "IMAP CMD: A4 UID FETCH 1 (FLAGS)"}, {1, "> FORWARD CMD:a1 LOGIN ***"}}},
    {"ImapAppends",
     Make<TIMAPRouter>(),
     {{'S', "* OK ready\r\n"},
      {'C', "a4 APPEND INBOX {" + std::to_string(kAppended.size()) + "}\r\n"},
      {'S', "+ Ready for literal data\r\n"},
      {'C', kAppended + "\r\n"},
      {'S', "a4 OK APPEND completed\r\n"},
      {'C', "a5 APPEND INBOX (\\Seen) {" + std::to_string(kAppendedPlus.size()) + "+}\r\n" + kAppendedPlus +
                "\r\n"},
      {'S', "a5 OK APPEND completed\r\n"},
      // A literal the server refused never comes: the next line is a command again.
      {'C', "a6 APPEND INBOX {4000}\r\n"},
      {'S', "a6 NO [OVERQUOTA] Quota exceeded\r\n"},
      {'C', "a7 FETCH 1 (FLAGS)\r\n"},
      {'S', "* 1 FETCH (FLAGS ())\r\na7 OK Fetch completed.\r\n"}},
     {"append-subject-31", "append-body-32", "append-body-33"},
     {{0, "IMAP CMD: A7 FETCH 1 (FLAGS)"}, {1, "> FORWARD CMD:a4 APPEND INBOX {"}}},
    {"SmtpAuth",
     Make<TSMTPRouter>(),
     {{'S', "220 fake ESMTP\r\n"},
      {'C', "AUTH PLAIN AGFsaWNlAHNtdHAtcGxhaW4tcHc0\r\n"},  // "\0alice\0smtp-plain-pw4"
      {'S', "235 2.7.0 Authentication successful\r\n"},
      {'C', "auth plain\r\n"},
      {'S', "334 \r\n"},
      {'C', "AGFsaWNlAHNtdHAtY29udC1wdzU=\r\n"},  // "\0alice\0smtp-cont-pw5"
      {'S', "235 2.7.0 Authentication successful\r\n"},
      {'C', "AUTH LOGIN\r\n"},
      {'S', "334 VXNlcm5hbWU6\r\n"},
      {'C', "YWxpY2Utc210cC11c2VyNg==\r\n"},  // "alice-smtp-user6"
      {'S', "334 UGFzc3dvcmQ6\r\n"},
      // An answer whose first letters spell a command is still an answer.
      {'C', "DATAc210cC1sb2dpbi1wdzc=\r\n"},
      {'S', "235 2.7.0 Authentication successful\r\n"},
      {'C', "NOOP\r\n"},
      {'S', "250 2.0.0 Ok\r\n"}},
     {"AGFsaWNlAHNtdHAtcGxhaW4tcHc0",
      "AGFsaWNlAHNtdHAtY29udC1wdzU=", "YWxpY2Utc210cC11c2VyNg==", "DATAc210cC1sb2dpbi1wdzc="},
     {{2, "TESSER IGNORED CMD>NOOP"}, {2, "TESSER IGNORED CMD>***"}}},
    {"Pop3Logins",
     Make<TPOPRouter>(),
     {{'S', "+OK ready\r\n"},
      {'C', "USER alice\r\n"},
      {'S', "+OK\r\n"},
      {'C', "PASS pop-Retr-pw8\r\n"},
      {'S', "-ERR wrong\r\n"},
      {'C', "APOP alice 5e9f0c2a77d41b3a9e0c6d2f1a8b7c41\r\n"},
      {'S', "-ERR wrong\r\n"},
      {'C', "AUTH PLAIN\r\n"},
      {'S', "+ \r\n"},
      {'C', "AGFsaWNlAHBvcC1hdXRoLXB3OQ==\r\n"},  // "\0alice\0pop-auth-pw9"
      {'S', "+OK Logged in.\r\n"},
      {'C', "STAT\r\n"},
      {'S', "+OK 0 0\r\n"}},
     {"pop-Retr-pw8", "5e9f0c2a77d41b3a9e0c6d2f1a8b7c41", "AGFsaWNlAHBvcC1hdXRoLXB3OQ=="},
     {{1, "> FORWARD CMD:STAT"}, {1, "> FORWARD CMD:APOP alice ***"}}},
};

class RouterLogSecretsTest : public RouterTestBed {
 protected:
  void SetUp() override {
    RouterTestBed::SetUp();
    // The key folders lie inside the installation, so files written there are searched as well.
    AddUserWithKeyFolders("alice", "", folder.Path() / "keys");
    Settings().WriteString("WorkStation", "DefaultUser", "alice");
  }

  // Every file under the installation, upper-cased, by name.
  std::vector<std::pair<std::string, std::string>> InstallationFiles() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      // Upper-casing both the text and the secret makes the search ignore case. The IMAP log turns
      // "a4 UID FETCH" into "A4 UID FETCH", so a password logged that way would otherwise be
      // missed.
      files.emplace_back(entry.path().string(),
                         UpperAscii(std::string(std::istreambuf_iterator<char>(in), {})));
    }
    return files;
  }

  // Plays one session through a new router, which is a local that hides the fixture's member of
  // the same name. A failed ASSERT leaves only this function, so the caller has to check for it.
  void Run(const Session& session) {
    // The connection completes in the listener's queue before Accept is called, so one thread can
    // play both ends.
    client = Socket::ConnectTcp(address, listener.LocalPort(), kWait);
    ASSERT_EQ(listener.WaitReadable(kWait), WaitResult::Ready);
    std::unique_ptr<TRouterThread> router = session.make(listener.Accept(), Host());
    router->SetLocal(address, ListenPort());
    router->SetSessionRecord(TSessionRecord("TWService", ""));
    router->SetSeed(std::vector<std::uint8_t>(100, 0x23));
    // Started only after address, session record and seed are set, so the router's thread never
    // runs without them.
    router->Start();
    ASSERT_EQ(mail_server.WaitReadable(kWait), WaitResult::Ready);
    server = mail_server.Accept();
    for (const Step& step : session.steps) {
      Socket& from = step.from == 'C' ? client : server;
      Socket& to = step.from == 'C' ? server : client;
      from.SendAll(step.bytes);
      // Waiting for the bytes before the next step keeps the talk in order: "alice {15}" goes out
      // only after the server's "+ Ready" has reached the client. Surplus bytes would show up in
      // the next read from the same side.
      ASSERT_EQ(ReadBytes(to, step.bytes.size()), step.bytes)
          << (step.from == 'C' ? "to the server" : "to the client");
    }
    client.Close();
    server.Close();
    // The router is destroyed before the caller reads the files, so it is no longer there to write
    // to them.
    router.reset();
  }
};

TEST_F(RouterLogSecretsTest, NoFileOfTheInstallationHoldsASecretAtAnyDebugLevel) {
  // Levels must rise, because nothing here clears the logs between runs: a line from a DEBUG 2 run
  // left in the log would fail the check for its absence at level 1.
  for (int level = 0; level <= 3; ++level) {
    Settings().WriteInteger("WORKSTATION", "DEBUG", level);
    for (const Session& session : kSessions) {
      SCOPED_TRACE(session.name + " at DEBUG " + std::to_string(level));
      Run(session);
      // Without this, the checks below would run on a session that broke off half way.
      if (HasFatalFailure()) return;
      const auto files = InstallationFiles();
      for (const std::string& secret : session.secrets)
        for (const auto& [name, text] : files)
          EXPECT_EQ(text.find(UpperAscii(secret)), std::string::npos) << secret << " in " << name;
      const std::string logs = UpperAscii(RouterLogText());
      // Tests both directions. At level 1, a line marked 1 must be present and a line marked 2,
      // such as "TESSER IGNORED CMD>NOOP", must be absent.
      for (const auto& [from_level, shown] : session.shown)
        EXPECT_EQ(logs.find(UpperAscii(shown)) != std::string::npos, level >= from_level) << shown;
    }
  }
}

}  // namespace
}  // namespace tesser::testing
