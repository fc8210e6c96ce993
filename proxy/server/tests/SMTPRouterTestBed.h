#pragma once
// The SMTP router's test bed: an installation where Alice (the sender) owns her key and Bob's and
// Dave's, a fake server behind the router, and a mail program speaking to the router over loopback.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "proxy/server/SMTPRouter.h"
#include "proxy/server/tests/FakeSmtpServer.h"
#include "proxy/server/tests/RouterTestBed.h"

namespace tesser::testing {

constexpr char kSender[] = "alice@example.test";
constexpr char kKeyHolder[] = "bob@example.test";
constexpr char kKeyless[] = "carol@example.test";
constexpr char kSecondKeyHolder[] = "dave@example.test";

class SMTPRouterTest : public RouterTestBed {
 protected:
  void SetUp() override {
    RouterTestBed::SetUp();
    AddUserWithKeyFolders("alice", "", folder.Path() / "keys");
    Settings().WriteString("WorkStation", "DefaultUser", "alice");
    // Alice's own key, and Bob's, whose public half stands among the recipient keys.
    auto engine = MakeEngine();
    LogOnAs(*engine, "alice", kEmptyPassword);
    engine->SetSeed(std::vector<std::uint8_t>(40, 0x42));
    for (const char* address : {kSender, kKeyHolder, kSecondKeyHolder})
      ASSERT_TRUE(engine->CreateKeyPair(false, TTesserCrypto::kpQORStrong, "31/12/2099", "Default", {address},
                                        1, address, address))
          << engine->LastError;
    fake = std::make_unique<FakeSmtpServer>(address);
    MapTo(address + ":" + std::to_string(fake->Port()));
  }
  void TearDown() override {
    smtp.reset();
    fake.reset();
    RouterTestBed::TearDown();
  }

  // A mail program connects and reads the greeting.
  void Open(const std::string& greeting = "220 fake.example.test ESMTP") {
    client = Socket::ConnectTcp(address, listener.LocalPort(), kWait);
    ASSERT_EQ(listener.WaitReadable(kWait), WaitResult::Ready);
    smtp = make_router ? make_router(listener.Accept(), Host())
                       : std::make_unique<TSMTPRouter>(listener.Accept(), Host());
    smtp->SetLocal(address, ListenPort());
    smtp->SetSessionRecord(TSessionRecord("TWService", ""));
    smtp->SetSeed(std::vector<std::uint8_t>(100, 0x17));
    if (prepare) prepare(*smtp);
    smtp->Start();
    ASSERT_EQ(Line(client), greeting);
  }
  // Sends a command, returns the reply's lines joined by "|".
  std::string Say(const std::string& command) {
    client.SendAll(command + "\r\n");
    return Reply();
  }
  std::string Reply() {
    std::string all;
    for (;;) {
      const std::string line = Line(client);
      all += (all.empty() ? "" : "|") + line;
      if (line == "<none>" || line.size() < 4 || line[3] != '-') return all;
    }
  }
  void Transaction(const std::vector<std::string>& recipients) {
    ASSERT_EQ(Say("EHLO client.example.test"), "250-fake.example.test|250 SIZE 1000000");
    ASSERT_NE(Say(std::string("MAIL FROM:<") + kSender + ">").find("250"), std::string::npos);
    for (const std::string& r : recipients)
      ASSERT_NE(Say("RCPT TO:<" + r + ">").find("250"), std::string::npos);
  }

  std::unique_ptr<FakeSmtpServer> fake;
  std::unique_ptr<TSMTPRouter> smtp;
  // Called with each router before it starts.
  std::function<void(TSMTPRouter&)> prepare;
  // Makes the routers when set (a test's own kind).
  std::function<std::unique_ptr<TSMTPRouter>(Socket, TRouterHost)> make_router;
};

inline const std::string kOutgoingBody =
    "From: Alice <alice@example.test>\r\nSubject: plans\r\n\r\nmarker-3f9a\r\n..leading dot\r\n.x\r\nend\r\n";

}  // namespace tesser::testing
