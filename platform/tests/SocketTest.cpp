#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Socket.h"
#include "platform/testing/ExpectError.h"
#include "platform/testing/TimeScale.h"

namespace tesser {
namespace {

using namespace std::chrono_literals;

// Only a guard against a hang: no test waits this long when the code works.
const auto kGuard = testing::Scaled(2min);

std::string Port(std::uint16_t port) { return std::to_string(port); }

// A connected loopback pair: the client made by ConnectTcp, the server by Accept. With small buffers, the
// client sends into small kernel buffers, so a few hundred KiB already fill them.
struct Pair {
  Socket listener = Socket::ListenTcp("127.0.0.1", 0);
  Socket client;
  Socket server;

  explicit Pair(bool small_buffers = false) {
    const int size = 16 * 1024;
    // The accepted socket takes its receive buffer from the listener, before the window is agreed.
    if (small_buffers) setsockopt(listener.Fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    client = Socket::ConnectTcp("127.0.0.1", listener.LocalPort(), kGuard);
    if (small_buffers) setsockopt(client.Fd(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    EXPECT_EQ(listener.WaitReadable(kGuard), WaitResult::Ready);
    server = listener.Accept();
    EXPECT_TRUE(server.Valid());
  }
};

// Reads until count bytes came, the peer closed, or the guard ran out.
std::string ReadBytes(Socket& socket, std::size_t count) {
  std::string got;
  std::vector<char> buffer(256 * 1024);
  while (got.size() < count && socket.WaitReadable(kGuard) == WaitResult::Ready) {
    const std::ptrdiff_t n = socket.Receive(buffer.data(), std::min(buffer.size(), count - got.size()));
    if (n == 0) break;
    if (n > 0) got.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return got;
}

// Bytes waiting unread in the kernel's receive queue.
std::size_t Unread(const Socket& socket) {
  std::vector<char> buffer(1 << 20);
  const ssize_t n = recv(socket.Fd(), buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT);
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}

// Waits (within the guard) until the kernel holds count unread bytes for socket.
bool WaitUnread(const Socket& socket, std::size_t count) {
  const auto end = std::chrono::steady_clock::now() + kGuard;
  while (Unread(socket) < count) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Writes into the client's socket behind its back until neither buffer takes any more; the count written.
std::size_t FillBuffers(Pair& pair) {
  const std::string chunk(64 * 1024, 'f');
  std::size_t sent = 0;
  for (;;) {
    const ssize_t n = send(pair.client.Fd(), chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN) ADD_FAILURE() << "send: " << errno;
    // Full for now; the kernel may still be moving bytes across, so look again before calling it full.
    pollfd writable{pair.client.Fd(), POLLOUT, 0};
    if (poll(&writable, 1, 50) == 0) return sent;
  }
}

// ---- connecting and addresses ----

TEST(SocketTest, ConnectToAPortWhereNothingListensNamesTheCallAddressAndReason) {
  std::uint16_t port;
  {
    Socket probe = Socket::ListenTcp("127.0.0.1", 0);
    port = probe.LocalPort();
  }
  testing::ExpectError<ESocketError>([&] { Socket::ConnectTcp("127.0.0.1", port, kGuard); },
                                     "connect 127.0.0.1:" + Port(port) + ": Connection refused");
  testing::ExpectError<ESocketError>([] { Socket::ListenTcp("192.0.2.1", 25); },
                                     "bind 192.0.2.1:25: Cannot assign requested address");
}

TEST(SocketTest, AcceptGivesAnInvalidSocketWhenNoneWaitsAndBothEndsKnowEachOther) {
  Socket listener = Socket::ListenTcp("127.0.0.1", 0);
  ASSERT_NE(listener.LocalPort(), 0);
  EXPECT_FALSE(listener.Accept().Valid());

  Socket client = Socket::ConnectTcp("localhost", listener.LocalPort(), kGuard);
  ASSERT_EQ(listener.WaitReadable(kGuard), WaitResult::Ready);
  Socket server = listener.Accept();
  ASSERT_TRUE(server.Valid());
  EXPECT_FALSE(listener.Accept().Valid());

  EXPECT_EQ(client.PeerAddress(), "127.0.0.1");
  EXPECT_EQ(client.PeerPort(), listener.LocalPort());
  EXPECT_EQ(server.PeerAddress(), "127.0.0.1");
  EXPECT_EQ(server.PeerPort(), client.LocalPort());
  EXPECT_EQ(server.LocalPort(), listener.LocalPort());
  EXPECT_EQ(client.LocalAddress(), "127.0.0.1");

  // A move hands the connection over; the emptied socket knows nothing and refuses to send.
  Socket moved = std::move(server);
  EXPECT_FALSE(server.Valid());
  EXPECT_EQ(server.PeerAddress(), "");
  EXPECT_EQ(server.PeerPort(), 0);
  EXPECT_THROW(server.SendAll("x"), ESocketError);
  moved.SendAll("still here\n");
  std::string line;
  ASSERT_TRUE(client.ReadLine(line, 100, kGuard));
  EXPECT_EQ(line, "still here");
}

TEST(SocketTest, SendingToAClosedPeerRaisesInsteadOfKillingTheProcess) {
  Pair pair;
  const std::string port = Port(pair.server.LocalPort());
  pair.server.Close();
  std::optional<std::string> error;
  // The first send may still be taken; the peer's reset fails one of the next.
  for (int i = 0; i < 1000 && !error; ++i) {
    try {
      pair.client.SendAll("data\r\n");
    } catch (const ESocketError& e) {
      error = e.what();
    }
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(error->rfind("send 127.0.0.1:" + port + ": ", 0), 0u) << *error;
}

// ---- waits and wake-ups ----

TEST(SocketTest, WakeUpEndsABlockedWaitAsWokenNotTimeout) {
  Pair pair;
  WakeEvent wake;
  EXPECT_FALSE(wake.Reset());
  EXPECT_EQ(pair.server.WaitReadable(1ms, &wake), WaitResult::Timeout);

  std::thread waker([&] {
    std::this_thread::sleep_for(20ms);
    wake.Signal();
  });
  EXPECT_EQ(pair.server.WaitReadable(kGuard, &wake), WaitResult::Woken);
  waker.join();

  // The event stays signalled until Reset, and wins over data that is there too.
  std::string line;
  EXPECT_FALSE(pair.server.ReadLine(line, 100, kGuard, &wake));
  pair.client.SendAll("x\n");
  ASSERT_TRUE(WaitUnread(pair.server, 2));
  EXPECT_EQ(pair.server.WaitReadable(kGuard, &wake), WaitResult::Woken);
  EXPECT_TRUE(wake.Reset());
  EXPECT_FALSE(wake.Reset());
  EXPECT_EQ(pair.server.WaitReadable(kGuard, &wake), WaitResult::Ready);
}

TEST(SocketTest, WakeUpEndsASendWaitingForRoom) {
  Pair pair(true);
  FillBuffers(pair);
  WakeEvent wake;
  std::thread waker([&] {
    std::this_thread::sleep_for(20ms);
    wake.Signal();
  });
  testing::ExpectError<ESocketError>([&] { pair.client.SendAll(std::string(1 << 20, 'x'), &wake); },
                                     "send 127.0.0.1:" + Port(pair.server.LocalPort()) + ": interrupted");
  waker.join();
}

TEST(SocketTest, SendGivesUpAfterItsTimeOut) {
  Pair pair(true);
  pair.client.SetSendTimeout(20ms);
  testing::ExpectError<ESocketError>(
      [&] { pair.client.SendAll(std::string(8 << 20, 'x')); },
      "send 127.0.0.1:" + Port(pair.server.LocalPort()) + ": Connection timed out");
}

// ---- sending ----

TEST(SocketTest, ASendLargerThanTheBuffersArrivesWhole) {
  Pair pair(true);
  std::string payload(6 << 20, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 4096);
  std::string got;
  std::thread reader([&] { got = ReadBytes(pair.server, payload.size() + 1); });
  pair.client.SendAll(payload);
  pair.client.Close();
  reader.join();
  EXPECT_TRUE(got == payload) << "got " << got.size() << " of " << payload.size() << " bytes";
}

TEST(SocketTest, TwoSendersNeverInterleaveTheirLines) {
  Pair pair(true);
  constexpr int kLines = 40;
  const auto sender = [&](char fill) {
    const std::string line = std::string(64 * 1024 - 1, fill) + "\n";
    for (int i = 0; i < kLines; ++i) pair.client.SendAll(line);
  };
  std::thread a(sender, 'a');
  std::thread b(sender, 'b');
  std::string line;
  std::map<char, int> count;
  for (int i = 0; i < 2 * kLines; ++i) {
    ASSERT_TRUE(pair.server.ReadLine(line, 64 * 1024, kGuard)) << "line " << i;
    ASSERT_EQ(line.size(), 64u * 1024 - 1) << "line " << i;
    ASSERT_TRUE(line.find_first_not_of(line[0]) == std::string::npos) << "mixed line " << i;
    ++count[line[0]];
  }
  a.join();
  b.join();
  EXPECT_EQ(count['a'], kLines);
  EXPECT_EQ(count['b'], kLines);
}

TEST(SocketTest, TrySendGivesUpWhileAnotherSendHoldsTheLockAndLeavesNothingBehind) {
  Pair pair(true);
  const std::string bulk(4 << 20, 'x');
  std::thread sender([&] { pair.client.SendAll(bulk); });
  // Bytes in the send queue mean the sender holds the lock; 4 MiB cannot fit while nobody reads.
  int queued = 0;
  for (auto end = std::chrono::steady_clock::now() + kGuard; queued == 0;) {
    ASSERT_EQ(ioctl(pair.client.Fd(), SIOCOUTQ, &queued), 0);
    ASSERT_LT(std::chrono::steady_clock::now(), end);
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(pair.client.TrySend("NOOP\r\n", 20ms));

  const std::string got = ReadBytes(pair.server, bulk.size());
  sender.join();
  EXPECT_TRUE(got == bulk) << "the keep-alive got into the other sender's bytes or was lost";
  EXPECT_TRUE(pair.client.TrySend("NOOP\r\n", kGuard));
  EXPECT_EQ(ReadBytes(pair.server, 6), "NOOP\r\n");
}

TEST(SocketTest, TrySendGivesUpWhenThePeerLeavesNoRoomAndSendsNothing) {
  Pair pair(true);
  const std::size_t filled = FillBuffers(pair);
  EXPECT_FALSE(pair.client.TrySend("NOOP\r\n", 20ms));

  // Whatever follows must come straight after the filler: the skipped text left no trace.
  std::thread sender([&] { pair.client.SendAll("END\n"); });
  const std::string got = ReadBytes(pair.server, filled + 4);
  sender.join();
  EXPECT_TRUE(got == std::string(filled, 'f') + "END\n") << "got " << got.size() << " bytes";
  EXPECT_TRUE(pair.client.TrySend("NOOP\r\n", kGuard));
  EXPECT_EQ(ReadBytes(pair.server, 6), "NOOP\r\n");
}

TEST(SocketTest, KeepAlivesFromATimerArriveWholeBetweenLongLinesOrNotAtAll) {
  Pair pair(true);
  constexpr int kLines = 60;
  const std::string long_line = std::string(64 * 1024 - 1, 'x') + "\n";
  std::atomic<bool> done{false};
  std::atomic<int> kept{0};
  std::thread sender([&] {
    for (int i = 0; i < kLines; ++i) pair.client.SendAll(long_line);
  });
  std::thread timer([&] {
    while (!done) {
      if (pair.client.TrySend("NOOP\r\n", 2ms)) ++kept;
      std::this_thread::sleep_for(1ms);
    }
  });
  std::thread closer([&] {
    sender.join();
    done = true;
    timer.join();
    pair.client.Close();
  });

  // A slow reader, so the timer meets full buffers and a busy lock as well as free ones.
  int lines = 0;
  int noops = 0;
  std::string line;
  for (int i = 0; pair.server.ReadLine(line, 64 * 1024, kGuard); ++i) {
    if (line == "NOOP") {
      ++noops;
    } else {
      ASSERT_EQ(line, long_line.substr(0, long_line.size() - 1)) << "line " << i;
      ++lines;
    }
    if (i % 8 == 0) std::this_thread::sleep_for(5ms);
  }
  closer.join();
  EXPECT_EQ(lines, kLines);
  EXPECT_EQ(noops, kept.load());
}

// ---- UDP ----

TEST(SocketTest, UdpDatagramRoundTrip) {
  Socket server = Socket::BindUdp("127.0.0.1", 0);
  Socket client = Socket::ConnectUdp("127.0.0.1", server.LocalPort());
  EXPECT_EQ(client.PeerPort(), server.LocalPort());
  char buffer[64];
  EXPECT_EQ(server.Receive(buffer, sizeof buffer), -1);

  client.SendAll("query");
  ASSERT_EQ(server.WaitReadable(kGuard), WaitResult::Ready);
  ASSERT_EQ(server.Receive(buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "query");

  // Answer from the bound port, the only one the client's connected socket hears.
  sockaddr_in back{};
  back.sin_family = AF_INET;
  back.sin_port = htons(client.LocalPort());
  back.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(server.Fd(), reinterpret_cast<sockaddr*>(&back), sizeof back), 0);
  server.SendAll("answer");
  server.SendAll("");
  ASSERT_EQ(client.WaitReadable(kGuard), WaitResult::Ready);
  ASSERT_EQ(client.Receive(buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), "answer");
  ASSERT_EQ(client.WaitReadable(kGuard), WaitResult::Ready);
  EXPECT_EQ(client.Receive(buffer, sizeof buffer), 0);
}

// ---- reading lines ----

TEST(SocketTest, ReadLineJoinsPiecesAndKeepsWhatFollowsTheLine) {
  Pair pair;
  std::string line = "old";
  pair.client.SendAll("HELO ");
  ASSERT_TRUE(WaitUnread(pair.server, 5));
  EXPECT_FALSE(pair.server.ReadLine(line, 100, 1ms));
  EXPECT_EQ(line, "");
  pair.client.SendAll("mail.exam");
  EXPECT_FALSE(pair.server.ReadLine(line, 100, 1ms));
  pair.client.SendAll("ple\r\nMAIL FROM:<a@b>\nRCPT\r");
  ASSERT_TRUE(pair.server.ReadLine(line, 100, kGuard));
  EXPECT_EQ(line, "HELO mail.example");
  ASSERT_TRUE(pair.server.ReadLine(line, 100, kGuard));
  EXPECT_EQ(line, "MAIL FROM:<a@b>");
  EXPECT_FALSE(pair.server.ReadLine(line, 100, 1ms));
  pair.client.SendAll(" TO\r\n\r\nbody bytes");
  ASSERT_TRUE(pair.server.ReadLine(line, 100, kGuard));
  EXPECT_EQ(line, "RCPT\r TO");
  ASSERT_TRUE(pair.server.ReadLine(line, 100, kGuard));
  EXPECT_EQ(line, "");

  // What ReadLine took past its line comes first for Receive, then the kernel's bytes in order.
  pair.client.SendAll(" and more");
  pair.client.Close();
  EXPECT_EQ(ReadBytes(pair.server, 1000), "body bytes and more");
  EXPECT_FALSE(pair.server.ReadLine(line, 100, kGuard));
}

TEST(SocketTest, ReadLineHoldsLinesToTheirCap) {
  struct Case {
    const char* input;
    std::optional<std::string> line;  // nullopt: refused as too long
  };
  const Case cases[] = {
      {"abcd\r\n", "abcd"},      {"abcd\n", "abcd"},           {"abc\r\r\n", "abc\r"},         {"\n", ""},
      {"abcde\n", std::nullopt}, {"abcd\r\r\n", std::nullopt}, {"abcdefghij\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Pair pair;
    pair.client.SendAll(std::string(c.input) + "next\n");
    std::string line;
    if (c.line) {
      ASSERT_TRUE(pair.server.ReadLine(line, 4, kGuard));
      EXPECT_EQ(line, *c.line);
      ASSERT_TRUE(pair.server.ReadLine(line, 4, kGuard));
      EXPECT_EQ(line, "next");
    } else {
      testing::ExpectError<ESocketError>(
          [&] { pair.server.ReadLine(line, 4, kGuard); },
          "ReadLine 127.0.0.1:" + Port(pair.server.PeerPort()) + ": line longer than 4 bytes");
    }
  }
}

TEST(SocketTest, ALineOverTheCapIsRefusedWithoutReadingPastCapPlusTwo) {
  Pair pair;
  const std::string input = std::string(40, 'x') + "\nTAIL\n";
  pair.client.SendAll(input);
  ASSERT_TRUE(WaitUnread(pair.server, input.size()));
  std::string line;
  EXPECT_THROW(pair.server.ReadLine(line, 16, kGuard), ESocketError);
  EXPECT_EQ(Unread(pair.server), input.size() - 18);
  EXPECT_EQ(ReadBytes(pair.server, input.size() - 18), input.substr(18));
}

TEST(SocketTest, ReadLineIsFalseWhenThePeerClosesInsideALine) {
  Pair pair;
  pair.client.SendAll("QUIT");
  pair.client.Close();
  std::string line;
  EXPECT_FALSE(pair.server.ReadLine(line, 100, kGuard));
  EXPECT_FALSE(pair.server.ReadLine(line, 100, kGuard));
}

}  // namespace
}  // namespace tesser
