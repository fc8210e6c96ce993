#pragma once
// Incoming-mail routers under test: an installation whose user holds the keys of both a sender and a
// reader, and envelopes made the way the proxy makes them, by the SMTP router against a fake server.
#include <string>
#include <vector>

#include "proxy/server/SMTPRouter.h"
#include "proxy/server/tests/FakeSmtpServer.h"
#include "proxy/server/tests/RouterTestBed.h"

namespace tesser::testing {

inline constexpr char kSender[] = "alice@example.test";
inline constexpr char kReader[] = "bob@example.test";

inline const std::string kBody =
    "From: Alice <alice@example.test>\r\nTo: bob@example.test\r\nSubject: plans\r\n\r\n"
    "marker-77aa\r\n.x\r\nend\r\n";

// SMTP data of a text: a line that begins with a dot gets one more.
inline std::string DataOf(const std::string& text) {
  std::string data;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = text.substr(start, end - start);
    data += (line.rfind('.', 0) == 0 ? "." : "") + line + "\r\n";
  }
  return data;
}

class IncomingTestBed : public RouterTestBed {
 protected:
  void SetUp() override {
    RouterTestBed::SetUp();
    AddUserWithKeyFolders("alice", "", folder.Path() / "keys");
    Settings().WriteString("WorkStation", "DefaultUser", "alice");
    auto engine = MakeEngine();
    LogOnAs(*engine, "alice", kEmptyPassword);
    engine->SetSeed(std::vector<std::uint8_t>(40, 0x42));
    for (const char* address : {kSender, kReader})
      ASSERT_TRUE(engine->CreateKeyPair(false, TTesserCrypto::kpQORStrong, "31/12/2099", "Default", {address},
                                        1, address, address))
          << engine->LastError;
  }

  // An envelope of body as the proxy sends one: through the SMTP router to a fake server.
  std::string MakeEnvelope(const std::string& body = kBody) {
    FakeSmtpServer smtp_server(address);
    MapTo(address + ":" + std::to_string(smtp_server.Port()));
    Socket mail_program = Socket::ConnectTcp(address, listener.LocalPort(), kWait);
    EXPECT_EQ(listener.WaitReadable(kWait), WaitResult::Ready);
    TSMTPRouter smtp(listener.Accept(), Host());
    smtp.SetLocal(address, ListenPort());
    smtp.SetSessionRecord(TSessionRecord("TWService", ""));
    smtp.SetSeed(std::vector<std::uint8_t>(100, 0x17));
    smtp.Start();
    Line(mail_program);
    for (const std::string& command : {std::string("HELO x"), std::string("MAIL FROM:<") + kSender + ">",
                                       std::string("RCPT TO:<") + kReader + ">", std::string("DATA"),
                                       DataOf(body) + ".", std::string("QUIT")}) {
      mail_program.SendAll(command + "\r\n");
      Line(mail_program);
    }
    const auto messages = smtp_server.Messages();
    return messages.empty() ? "" : messages[0];
  }
};

}  // namespace tesser::testing
