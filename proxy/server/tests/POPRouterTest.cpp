// Incoming mail through the POP3 router: an envelope for this user arrives decrypted with its report, a
// plain message arrives without its key lines, and everything else passes as the server sent it.
#include <cstdlib>

#include "proxy/server/POPRouter.h"
#include "proxy/server/tests/IncomingTestBed.h"

namespace tesser::testing {
namespace {

// A POP3 server holding the messages a test gives it (as their text, without the dot rule applied).
class FakePopServer {
 public:
  FakePopServer(const std::string& address, std::vector<std::string> messages)
      : listener_(Socket::ListenTcp(address, 0)),
        messages_(std::move(messages)),
        thread_([this] { Serve(); }) {}
  ~FakePopServer() {
    stop_.Signal();
    thread_.join();
  }
  std::uint16_t Port() const { return listener_.LocalPort(); }

 private:
  static std::string Stuffed(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      out += (line.rfind('.', 0) == 0 ? "." : "") + line + "\r\n";
      if (end == std::string::npos) break;
      start = end + 2;
    }
    return out;
  }
  void Serve() {
    if (listener_.WaitReadable(std::chrono::seconds(60), &stop_) != WaitResult::Ready) return;
    Socket peer = listener_.Accept();
    peer.SendAll("+OK fake POP3 ready\r\n");
    std::string line;
    while (peer.ReadLine(line, 1 << 16, std::chrono::seconds(30), &stop_)) {
      const std::string upper = UpperAscii(line);
      const std::size_t space = upper.find(' ');
      const std::size_t n =
          space == std::string::npos ? 0 : std::strtoul(upper.c_str() + space + 1, nullptr, 10);
      const bool known = n >= 1 && n <= messages_.size();
      if (upper.rfind("LIST ", 0) == 0 && known) {
        peer.SendAll("+OK " + std::to_string(n) + " " + std::to_string(messages_[n - 1].size()) + "\r\n");
      } else if (upper.rfind("TOP ", 0) == 0 && known) {
        const std::string& text = messages_[n - 1];
        const std::size_t head_end = text.find("\r\n\r\n");
        peer.SendAll("+OK\r\n" +
                     Stuffed(text.substr(0, head_end == std::string::npos ? text.size() : head_end + 2)) +
                     "\r\n.\r\n");
      } else if (upper.rfind("RETR ", 0) == 0 && known) {
        peer.SendAll("+OK message follows\r\n" + Stuffed(messages_[n - 1]) + ".\r\n");
      } else if (upper == "QUIT") {
        peer.SendAll("+OK bye\r\n");
        return;
      } else if (upper.rfind("LIST", 0) == 0 || upper.rfind("TOP", 0) == 0 || upper.rfind("RETR", 0) == 0) {
        peer.SendAll("-ERR no such message\r\n");
      } else {
        peer.SendAll("+OK\r\n");
      }
    }
  }

  Socket listener_;
  std::vector<std::string> messages_;
  WakeEvent stop_;
  std::thread thread_;
};

class POPRouterTest : public IncomingTestBed {
 protected:
  void OpenPop(FakePopServer& pop) {
    MapTo(address + ":" + std::to_string(pop.Port()));
    client = Socket::ConnectTcp(address, listener.LocalPort(), kWait);
    ASSERT_EQ(listener.WaitReadable(kWait), WaitResult::Ready);
    router_pop = std::make_unique<TPOPRouter>(listener.Accept(), Host());
    router_pop->SetLocal(address, ListenPort());
    router_pop->SetSessionRecord(TSessionRecord("TWService", ""));
    router_pop->SetSeed(std::vector<std::uint8_t>(100, 0x19));
    router_pop->Start();
    ASSERT_EQ(Line(client), "+OK fake POP3 ready");
  }
  // The RETR answer up to its "." line, line ends kept as CR LF.
  std::string Retrieve(int n) {
    client.SendAll("RETR " + std::to_string(n) + "\r\n");
    std::string all;
    for (std::string line = Line(client); line != "." && line != "<none>"; line = Line(client))
      all += line + "\r\n";
    return all;
  }
  std::string Say(const std::string& command) {
    client.SendAll(command + "\r\n");
    return Line(client);
  }
  void TearDown() override {
    router_pop.reset();
    IncomingTestBed::TearDown();
  }

  std::unique_ptr<TPOPRouter> router_pop;
};

TEST_F(POPRouterTest, AnEnvelopeArrivesDecryptedWithItsReport) {
  const std::string envelope = MakeEnvelope();
  ASSERT_NE(envelope.find("QOR-ENVELOPE: Version 3.0"), std::string::npos);
  FakePopServer pop(address, {envelope});
  OpenPop(pop);
  const std::string message = Retrieve(1);
  EXPECT_EQ(message.rfind("+OK \r\nReceived: Decryption Progress", 0), 0u) << message;
  EXPECT_NE(message.find("Received: NOKELDPROCESS Routed via TesserMail at "), std::string::npos) << message;
  EXPECT_NE(message.find("marker-77aa"), std::string::npos) << message;
  EXPECT_NE(message.find("\r\n..x\r\n"), std::string::npos) << "a line with a dot leaves dot-stuffed";
  EXPECT_NE(message.find("File Signature."), std::string::npos) << "the report attachment";
  EXPECT_EQ(message.find("Message.QOR"), std::string::npos);
  EXPECT_EQ(Say("QUIT"), "+OK bye");
}

TEST_F(POPRouterTest, PlainMailArrivesWithoutItsKeyLines) {
  const std::string plain = "KELD-QOR-PKYN: Carol/0badc0de\r\nKELD-QOR-VERS: 3.1\r\n" + kBody;
  FakePopServer pop(address, {plain, "Subject: second\r\n\r\nQOR-ENVELOPE in the body only\r\n"});
  OpenPop(pop);
  const std::string message = Retrieve(1);
  EXPECT_EQ(message.find("KELD-QOR"), std::string::npos) << message;
  EXPECT_EQ(message, "+OK message follows\r\n" + kBody.substr(0, kBody.find("\r\n\r\n") + 4) +
                         "marker-77aa\r\n..x\r\nend\r\n");
  EXPECT_EQ(Retrieve(2), "+OK message follows\r\nSubject: second\r\n\r\nQOR-ENVELOPE in the body only\r\n");
  client.SendAll("RETR 9\r\n");
  EXPECT_EQ(Line(client), "-ERR no such message");
  EXPECT_EQ(Say("PASS secretRETRword"), "+OK") << "only RETR itself is the router's";
}

}  // namespace
}  // namespace tesser::testing
