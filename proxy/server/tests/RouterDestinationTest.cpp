// The rewrite of received mail written through a router to the side it serves.
#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "proxy/ReceivedRewrite.h"
#include "proxy/server/RouterDestination.h"
#include "proxy/server/tests/RouterTestBed.h"

namespace tesser::testing {
namespace {

using TSide = TRouterThread::TSide;

// Runs the rewrite inside the router's own thread, through the on_started hook, while the test
// thread plays both the mail program and the mail server and checks what arrives on each socket.
class RouterDestinationTest : public RouterTestBed {
 protected:
  // Everything the socket has until nothing more comes for a while.
  static std::string Drain(Socket& socket) {
    std::string got;
    char bytes[4096];
    // The connection stays open, so 200 ms of silence marks the end. Keep-alives arriving faster
    // than that would keep this loop going, so the client is drained only after its rewrite has
    // ended them.
    while (socket.WaitReadable(std::chrono::milliseconds(200)) == WaitResult::Ready) {
      const std::ptrdiff_t n = socket.Receive(bytes, sizeof bytes);
      // A closed connection stays readable, so without this break the loop would never end.
      if (n <= 0) break;
      got.append(bytes, static_cast<std::size_t>(n));
    }
    return got;
  }
};

// No sender: the rewrite looks up no key, so the router's engine need not be logged on.
constexpr char kNoEnvelope[] = "+OK 40 octets\r\nSubject: plain\r\n\r\n..dotted\r\nbody\r\n.\r\n";

TEST_F(RouterDestinationTest, StatusWordFollowsTheLastKeepAliveAndTheMessageReachesItsSide) {
  std::promise<void> ticked;
  std::promise<TRewriteOutcome> to_client;
  std::promise<TRewriteOutcome> to_server;
  Connect([&](TestRouter& r) {
    r.on_started = [&](TestRouter& self) {
      self.SendRaw(TSide::Client, "Received: Decryption Progress");
      self.StartHoldClient(0, "x");
      // Holds the rewrite back until the test has read two keep-alives, so it is certain to begin
      // on a progress line with the hold already running.
      ticked.get_future().wait();
      TEnvelopeSet set(self.Engine());
      TRouterDestination client_side(self, TSide::Client);
      to_client.set_value(RewriteReceivedMessage(set, client_side, kNoEnvelope));
      TRouterDestination server_side(self, TSide::Server);
      to_server.set_value(RewriteReceivedMessage(set, server_side, kNoEnvelope));
    };
  });
  std::atomic<bool> done{false};
  // Ticks come from a second thread and go on through both rewrites and the drain, so a keep-alive
  // sent after the status word would show up in got.
  std::thread pulse([&] {
    while (!done.load()) {
      router->HoldTick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // Keep-alives go out on the open progress line until the rewrite ends it.
  const std::string progress = "Received: Decryption Progressxx";
  // Reads 31 bytes: the 29 of the progress text and two keep-alives.
  std::string got = ReadBytes(client, progress.size());
  ticked.set_value();
  EXPECT_EQ(to_client.get_future().get(), TRewriteOutcome::NoEnvelope);
  EXPECT_EQ(to_server.get_future().get(), TRewriteOutcome::NoEnvelope);
  got += Drain(client);
  done = true;
  // Joined before the first ASSERT, which returns from the test on failure; destroying a
  // std::thread that is still joinable ends the process.
  pulse.join();

  // The +OK line and the closing lone dot of kNoEnvelope are gone, while the doubled dot of
  // "..dotted" stays.
  const std::string rewritten = "No Envelope\r\nSubject: plain\r\n\r\n..dotted\r\nbody\r\n";
  ASSERT_TRUE(got.ends_with(rewritten)) << got;
  EXPECT_TRUE(got.starts_with(progress)) << got;
  const std::string ahead = got.substr(0, got.size() - rewritten.size());
  EXPECT_TRUE(ahead.starts_with("Received: Decryption Progressxx")) << ahead;
  // The search starts at index 29, just past the progress text, so any character other than x
  // before the status word fails.
  EXPECT_EQ(ahead.find_first_not_of('x', std::string("Received: Decryption Progress").size()),
            std::string::npos)
      << "only keep-alives on the progress line, none after its status word";
  // The server side was sent no progress text, so it must hold the rewritten message alone.
  EXPECT_EQ(Drain(server), rewritten);
  EXPECT_NE(RouterLogText().find("<No Envelope 3"), std::string::npos);
}

// An envelope whose Base64 block is long enough to report progress while it is decoded.
std::string LongEnvelope() {
  std::string envelope =
      "Subject: envelope\r\n\r\n--b\r\nContent-Type: application/TesserMail; name=\"Message.QOR\"\r\n\r\n";
  // 150 lines of 38 characters, line ends included, make a block of 5700 characters.
  for (int i = 0; i < 150; ++i) envelope += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\r\n";
  return envelope + "\r\n--b\r\n";
}

TEST_F(RouterDestinationTest, PeerClosingWhileTheEngineWorksEndsTheRewriteAndTheRouter) {
  for (const bool list_form : {false, true}) {
    SCOPED_TRACE(list_form ? "list form" : "socket form");
    // A promise can be fulfilled only once, so each form gets new ones.
    std::promise<void> client_gone;
    std::promise<TRewriteOutcome> outcome;
    std::vector<std::string> list;
    Connect([&](TestRouter& r) {
      r.on_started = [&](TestRouter& self) {
        self.SendRaw(TSide::Client, "Received: Decryption Progress");
        TEnvelopeSet set(self.Engine());
        TRouterDestination socket_form(self, TSide::Client);
        TRouterListDestination list_of_lines(self, list);
        TRewriteSettings settings;
        // Blocks the router's thread in the middle of decoding until the client socket is closed,
        // so the close cannot come too early or too late.
        settings.Progress = [&](Stream&) { client_gone.get_future().wait(); };
        outcome.set_value(RewriteReceivedMessage(
            set, list_form ? static_cast<TRewriteDestination&>(list_of_lines) : socket_form, LongEnvelope(),
            settings));
      };
    });
    ASSERT_EQ(ReadBytes(client, std::string("Received: Decryption Progress").size()),
              "Received: Decryption Progress");
    client.Close();
    client_gone.set_value();
    EXPECT_EQ(outcome.get_future().get(), TRewriteOutcome::Stopped);
    EXPECT_TRUE(WaitTerminated());
    EXPECT_EQ(ReadToClose(server), "");
    EXPECT_TRUE(list.empty());
    // The hook refers to locals of this pass, so the router goes before they do; the next Connect
    // then starts with an empty terminated.
    router.reset();
    terminated.clear();
  }
}

}  // namespace
}  // namespace tesser::testing
