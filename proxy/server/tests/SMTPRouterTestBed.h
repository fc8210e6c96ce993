#pragma once
// The SMTP router's test bed: an installation where Alice (the sender) owns her key and Bob's and
// Dave's, a fake server behind the router, and a mail program speaking to the router over loopback.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/KeyDB.h"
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

  // The key holders' keys allow one shared envelope.
  void AllowOneEnvelope(const std::vector<std::string>& holders) {
    auto engine = MakeEngine();
    LogOnAs(*engine, "alice", kEmptyPassword);
    for (const std::string& holder : holders) {
      ASSERT_TRUE(engine->FindRecipientKey(holder));
      TKeyRecord record = engine->RecipientKey;
      record.MultiRecip = true;
      ASSERT_TRUE(engine->StoreRecipientKey(record)) << engine->LastError;
    }
  }
  // The recipient key of an address with a public key that no longer loads.
  void DamageRecipientKey(const std::string& holder) {
    auto engine = MakeEngine();
    LogOnAs(*engine, "alice", kEmptyPassword);
    ASSERT_TRUE(engine->FindRecipientKey(holder));
    TKeyRecord damaged = engine->RecipientKey;
    TKeysDB db;
    db.Open("", "", engine->DatabaseSecret(),
            [](std::span<std::uint8_t> r) { std::fill(r.begin(), r.end(), 7); });
    db.EncryptBlocks(damaged, {}, std::vector<std::uint8_t>(40, 0xEE));
    ASSERT_TRUE(engine->StoreRecipientKey(damaged)) << engine->LastError;
  }

  // A mail program connects and reads the greeting.
  void Open(const std::string& greeting = "220 fake.example.test ESMTP") {
    client = Socket::ConnectTcp(address, listener.LocalPort(), kWait);
    ASSERT_EQ(listener.WaitReadable(kWait), WaitResult::Ready);
    TRouterHost host = Host();
    host.Clock = clock;
    smtp = make_router ? make_router(listener.Accept(), std::move(host))
                       : std::make_unique<TSMTPRouter>(listener.Accept(), std::move(host));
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
  // The routers' clock for their waits on the server (none: the steady clock).
  std::function<std::chrono::steady_clock::time_point()> clock;
  // Makes the routers when set (a test's own kind).
  std::function<std::unique_ptr<TSMTPRouter>(Socket, TRouterHost)> make_router;
};

inline const std::string kOutgoingBody =
    "From: Alice <alice@example.test>\r\nSubject: plans\r\n\r\nmarker-3f9a\r\n..leading dot\r\n.x\r\nend\r\n";

}  // namespace tesser::testing
