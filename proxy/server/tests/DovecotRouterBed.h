#pragma once
// Incoming-mail routers in front of a real dovecot: the recipient's installation of IncomingTestBed
// (its user holds the keys of sender and reader), a private dovecot whose maildirs the test fills, and
// a router of the given kind for every connection a mail program makes to the proxy's listener.
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/TempDir.h"
#include "platform/testing/WaitUntil.h"
#include "proxy/server/tests/DovecotPeer.h"
#include "proxy/server/tests/IncomingTestBed.h"
#include "proxy/server/tests/ProgramRun.h"

namespace tesser::testing {

inline constexpr char kReaderPassword[] = "reader-pw";
inline constexpr char kRetro[] = "retro";  // a login that holds the letters R E T R
inline constexpr char kRetroPassword[] = "myRetrievalPw";

// The body of the test envelopes: lines that begin with dots, as the person wrote them.
inline const std::string kDotsBody =
    "From: Alice <alice@example.test>\r\nTo: bob@example.test\r\nSubject: dots\r\n\r\n"
    "marker-77aa\r\n.\r\n.x\r\n..x\r\nend\r\n";

// kDotsBody and lines of letters that do not compress, about 85 bytes each: a message far larger than
// any one read of the routers.
inline std::string LargeBody(int lines) {
  std::string body = kDotsBody;
  std::uint32_t random = 7;
  for (int i = 0; i < lines; ++i) {
    body += "line " + std::to_string(i) + " of a long letter ";
    for (int k = 0; k < 60; ++k) {
      random = random * 1103515245u + 12345u;
      body += static_cast<char>('a' + (random >> 16) % 26);
    }
    body += "\r\n";
  }
  return body;
}

class DovecotRouterBed : public IncomingTestBed {
 protected:
  void SetUp() override {
    IncomingTestBed::SetUp();
    if (HasFatalFailure()) return;
    dovecot = std::make_unique<DovecotPeer>(
        peers.Path(), PrivateLoopback(2),
        std::vector<DovecotPeer::User>{{kReader, kReaderPassword}, {kRetro, kRetroPassword}});
  }
  void TearDown() override {
    StopServing();
    dovecot.reset();
    IncomingTestBed::TearDown();
  }

  // From now on every connection to the proxy's listener gets a Router forwarding to port of dovecot.
  // Envelopes (MakeEnvelope takes the listener's next connection) are to be made before.
  template <class Router>
  void Serve(std::uint16_t port) {
    MapTo(dovecot->Address() + ":" + std::to_string(port));
    serving_ = std::thread([this] {
      for (;;) {
        const WaitResult waited = listener.WaitReadable(std::chrono::seconds(1), &stop_serving_);
        if (waited == WaitResult::Woken) return;
        if (waited != WaitResult::Ready) continue;
        Socket accepted = listener.Accept();
        if (!accepted.Valid()) continue;
        auto made = std::make_unique<Router>(std::move(accepted), Host());
        made->SetLocal(address, ListenPort());
        made->SetSessionRecord(TSessionRecord("TWService", ""));
        made->SetSeed(std::vector<std::uint8_t>(100, 0x19));
        made->Start();
        std::lock_guard lock(routers_mutex_);
        routers_.push_back(std::move(made));
      }
    });
  }
  void StopServing() {
    if (serving_.joinable()) {
      stop_serving_.Signal();
      serving_.join();
    }
    std::lock_guard lock(routers_mutex_);
    routers_.clear();
  }

  // The router of the n-th connection (from 0) once it runs; nullptr when none came in time.
  TRouterThread* Served(std::size_t n) {
    TRouterThread* router = nullptr;
    WaitUntil([&] {
      std::lock_guard lock(routers_mutex_);
      if (routers_.size() > n) router = routers_[n].get();
      return router != nullptr;
    });
    return router;
  }

  // Runs a /usr/bin/python3 script (its text) with the arguments; what it printed.
  std::string RunPython(const std::string& name, const std::string& script,
                        const std::vector<std::string>& args) {
    const std::string path = peers / (name + ".py");
    WriteFile(path, script);
    std::vector<std::string> argv = {"/usr/bin/python3", path};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string output = peers / (name + ".out");
    const int status = RunProgram(argv, output);
    EXPECT_EQ(status, 0) << FileText(output);
    return FileText(output);
  }

  // A raw client of the proxy's listener, greeted.
  Socket ConnectClient(std::string* greeting = nullptr) {
    Socket socket = Socket::ConnectTcp(address, listener.LocalPort(), kWait);
    const std::string first = Line(socket);
    if (greeting != nullptr) *greeting = first;
    return socket;
  }

  TempDir peers;
  std::unique_ptr<DovecotPeer> dovecot;

 private:
  WakeEvent stop_serving_;
  std::mutex routers_mutex_;
  std::vector<std::unique_ptr<TRouterThread>> routers_;
  std::thread serving_;
};

}  // namespace tesser::testing
