#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/Socket.h"

namespace tesser {
namespace {

using namespace std::chrono_literals;

// A connected pair over loopback: client made by ConnectTcp, server by Accept.
struct Pair {
  Socket listener = Socket::ListenTcp("127.0.0.1", 0);
  Socket client;
  Socket server;

  Pair() {
    client = Socket::ConnectTcp("127.0.0.1", listener.LocalPort(), 10s);
    EXPECT_EQ(listener.WaitReadable(10s), WaitResult::Ready);
    server = listener.Accept();
    EXPECT_TRUE(server.Valid());
  }
};

TEST(SocketTest, ConnectToAClosedPortNamesTheCallAddressAndReason) {
  // A port that was just free: nothing listens there once the listener is gone.
  std::uint16_t port;
  {
    Socket probe = Socket::ListenTcp("127.0.0.1", 0);
    port = probe.LocalPort();
  }
  try {
    Socket::ConnectTcp("127.0.0.1", port, 10s);
    FAIL() << "connected to a closed port";
  } catch (const ESocketError& e) {
    EXPECT_EQ(std::string(e.what()), "connect 127.0.0.1:" + std::to_string(port) + ": Connection refused");
  }
}

TEST(SocketTest, LineRoundTrip) {
  Pair pair;
  pair.client.SendAll("HELO there\r\n");
  std::string line;
  ASSERT_TRUE(pair.server.ReadLine(line, 100, 10s));
  EXPECT_EQ(line, "HELO there");
}

}  // namespace
}  // namespace tesser
