// The proxy's start-up, listeners, pulse, auto log-off and queue trigger, driven by a fake pulse and
// clock over real loopback listeners.
#include <fcntl.h>
#include <poll.h>

#include <fstream>
#include <future>

#include "engine/ui/tests/FakePulseTimer.h"
#include "platform/AsciiText.h"
#include "platform/testing/WaitUntil.h"
#include "proxy/server/EventLoop.h"
#include "proxy/server/RelayRouter.h"
#include "proxy/server/RootServer.h"
#include "proxy/server/tests/RouterTestBed.h"

namespace tesser::testing {
namespace {

// Builds a TRootServer from the settings a test has written, then plays the parts around it: the
// pulse timer, the clock, the mail program that connects and the mail server that is forwarded to.
// Settings go in before Start, which passes in the fakes and the factories for routers and queues
// and starts the listeners. After that Pulses moves the server's counters, SetNow moves the clock
// where a test has installed it, and Connect has a waiting connection accepted; most calls into
// the server go through main.Call, so that they run on its main thread. The fake queue does no
// work: a start is only recorded, and it counts as running until the test calls queue_terminated.
class FakeQueue : public IQueueThread {};

class RootServerTest : public RouterTestBed {
 protected:
  // The base class goes first, as the users and settings written here need its folder. Each
  // service gets its own free port so that tests do not meet real mail services, and the address
  // map is emptied so that only a test's own entries create listeners.
  void SetUp() override {
    RouterTestBed::SetUp();
    AddUser("Administrator", "");
    Settings().WriteString("WorkStation", "DefaultUser", "Administrator");
    Settings().EraseSection("OutMapServer");
    smtp_port = std::to_string(FreePort(address));
    pop3_port = std::to_string(FreePort(address));
    imap_port = std::to_string(FreePort(address));
    Settings().WriteString("WORKSTATION", "SMTP", smtp_port);
    Settings().WriteString("WORKSTATION", "POP3", pop3_port);
    Settings().WriteString("WORKSTATION", "IMAP", imap_port);
  }
  // The server goes first because it holds pointers to timer, cursor and main. The clock is reset
  // next, since a test's clock function reads now and clock_mutex of this object.
  void TearDown() override {
    root.reset();
    SetClock({});
    RouterTestBed::TearDown();
  }

  void Start(const std::string& program = "tesser") {
    TRootServerHost host;
    host.Timer = &timer;
    host.Cursor = &cursor;
    host.MainThread = &main;
    // The callback is dropped, so no connection is accepted on its own. A test calls
    // SessionAvailable when it wants one taken, and watch_calls shows which descriptors the server
    // asked to have watched.
    host.Watch = [this](int fd, std::function<void()>) {
      watch_calls.push_back("watch " + std::to_string(fd));
    };
    host.Unwatch = [this](int fd) { watch_calls.push_back("unwatch " + std::to_string(fd)); };
    root = std::make_unique<TRootServer>(host, program);
    for (const std::string service : {"SMTP", "POP3", "IMAP"}) {
      // The service name is captured by value because the factory is called long after the loop
      // variable has gone.
      root->SetRouterFactory(service, [service](Socket accepted, TRouterHost router_host) {
        return std::make_unique<TRelayRouter>(std::move(accepted), std::move(router_host), service);
      });
    }
    // The end callback is kept instead of being called, which lets a test choose when the queue
    // ends.
    root->SetQueueFactory([this](const std::string&, const std::vector<std::string>& files,
                                 std::function<void()> terminated) {
      queue_starts.push_back(files);
      queue_terminated = std::move(terminated);
      return std::make_unique<FakeQueue>();
    });
    // A failed ASSERT inside the lambda leaves only the lambda: the failure is recorded, but the
    // test goes on.
    main.Call([&] { ASSERT_TRUE(root->StartRootServer()); });
  }
  // "service address:port" of every listener, sorted.
  std::vector<std::string> Listening() const {
    std::vector<std::string> all;
    for (const auto& listener : root->Listeners())
      all.push_back(listener.Service + " " + listener.Address + ":" + listener.Port);
    std::sort(all.begin(), all.end());
    return all;
  }
  // All n pulses run in one call, without real time passing between them. What depends on the
  // clock changes only through SetNow.
  void Pulses(int n) {
    main.Call([&] {
      for (int i = 0; i < n; ++i) timer.Fire();
    });
  }
  void SetNow(std::chrono::system_clock::time_point when) {
    // The clock function is also called from other threads, so now is read and written under the
    // lock.
    std::lock_guard lock(clock_mutex);
    now = when;
  }
  // A mail program connects to the service's listener and the main thread takes the connection.
  Socket Connect(const std::string& service) {
    for (std::size_t i = 0; i < root->Listeners().size(); ++i) {
      if (root->Listeners()[i].Service != service) continue;
      // The connection is complete once the system has queued it at the listening socket, before
      // anyone accepts it. That is why this thread can connect first and then have the same
      // connection taken.
      Socket client = Socket::ConnectTcp(
          address, static_cast<std::uint16_t>(std::stoi(root->Listeners()[i].Port)), kWait);
      main.Call([&] { root->SessionAvailable(i); });
      return client;
    }
    ADD_FAILURE() << "no " << service << " listener";
    return {};
  }
  // Gives an invalid socket when nothing arrives within kWait, so callers check Valid() before
  // they use it.
  Socket Forwarded() {
    if (mail_server.WaitReadable(kWait) != WaitResult::Ready) return {};
    return mail_server.Accept();
  }
  std::size_t RouterCount() const {
    return root->RouterList("SMTP").size() + root->RouterList("POP3").size() +
           root->RouterList("IMAP").size();
  }
  // Waits until the ended routers have left their lists and at most n remain.
  bool WaitForRouters(std::size_t n) {
    for (int i = 0; i < 2000; ++i) {
      // The end of a router is reported through work posted to the main thread, so that work has
      // to be run before the count can fall. The 2000 rounds with 10 ms of sleep give up after 20
      // seconds or a little more.
      main.Drain();
      std::size_t count = 0;
      main.Call([&] { count = RouterCount(); });
      if (count <= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // A log that was never written reads as empty, which the tests expecting no error rely on.
  std::string ErrorLog() const {
    std::ifstream in(folder.Path() / "TesError.Log", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  FakePulseTimer timer;
  TStillCursor cursor;
  // Declared below timer and cursor, so that it is destroyed before them even when TearDown has
  // not reset it.
  std::unique_ptr<TRootServer> root;
  std::string smtp_port, pop3_port, imap_port;
  // One entry for each start of the queue, holding the files it was given.
  std::vector<std::vector<std::string>> queue_starts;
  std::function<void()> queue_terminated;
  std::vector<std::string> watch_calls;  // of the main thread
  std::mutex clock_mutex;
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
};

TEST_F(RootServerTest, ModeComesFromTheProgramName) {
  EXPECT_EQ(ProxyMode("SMTPtesser"), "SMTP");
  // The folder is dropped and the case ignored before the start of the name is compared. "SMT" is
  // no full protocol name and so falls back to all three.
  EXPECT_EQ(ProxyMode("/opt/x/pop3tesser"), "POP3");
  EXPECT_EQ(ProxyMode("IMAP"), "IMAP");
  EXPECT_EQ(ProxyMode("tesser"), "ALL");
  EXPECT_EQ(ProxyMode("SMT"), "ALL");

  // The key has no port, so it maps the address for every service the mode allows: one listener as
  // "SMTPtesser", three as "tesser".
  Settings().WriteString("OUTMAPSERVER", address, "127.0.0.1:25");
  Start("SMTPtesser");
  EXPECT_EQ(Listening(), (std::vector<std::string>{"SMTP " + address + ":" + smtp_port}));
  // The first server has to give up its port before the second one can bind the same port.
  root.reset();
  main.Reopen();
  Start("tesser");
  EXPECT_EQ(Listening(), (std::vector<std::string>{"IMAP " + address + ":" + imap_port,
                                                  "POP3 " + address + ":" + pop3_port,
                                                  "SMTP " + address + ":" + smtp_port}));
}

TEST_F(RootServerTest, ListensOnTheMappedAddressesOncePerAddressAndPort) {
  const std::string second = PrivateLoopback(2);
  const std::string third = PrivateLoopback(3);
  IniFile settings = Settings();
  settings.WriteString("OUTMAPSERVER", address + ":" + smtp_port, "mail.example.test:25");
  settings.WriteString("OUTMAPSERVER", address + ":" + pop3_port, "mail.example.test:110");
  // The address to listen on is the part after "to". This key and the next differ only in front of
  // it, so they lead to the same address and port and must give one listener, not a second bind
  // that fails.
  settings.WriteString("OUTMAPSERVER", "10.0.0.9to" + second + ":" + smtp_port, "relay.example.test:25");
  settings.WriteString("OUTMAPSERVER", "10.0.0.8to" + second + ":" + smtp_port, "relay.example.test:25");
  // Without a port the key serves all three services. That gives SMTP three addresses, POP3 two
  // and IMAP one, six listeners in all.
  settings.WriteString("OUTMAPSERVER", third, "mail.example.test");
  // Port 9 belongs to none of the three services, so the entry gives no listener and, as the empty
  // log shows, no error either.
  settings.WriteString("OUTMAPSERVER", address + ":9", "never.example.test:9");
  Start();
  EXPECT_EQ(Listening(), (std::vector<std::string>{
                             "IMAP " + third + ":" + imap_port,
                             "POP3 " + address + ":" + pop3_port,
                             "POP3 " + third + ":" + pop3_port,
                             "SMTP " + address + ":" + smtp_port,
                             "SMTP " + second + ":" + smtp_port,
                             "SMTP " + third + ":" + smtp_port,
                         }));
  EXPECT_EQ(ErrorLog(), "") << "no listener fails against another of ours";
}

TEST_F(RootServerTest, AnyAddressReplacesTheOthersOnItsPort) {
  const std::string port = std::to_string(FreePort("0.0.0.0"));
  Settings().WriteString("WORKSTATION", "SMTP", port);
  Settings().WriteString("WORKSTATION", "EnablePOP3", "0");
  Settings().WriteString("WORKSTATION", "EnableIMAP", "0");
  Settings().WriteString("OUTMAPSERVER", "0.0.0.0:" + port, "mail.example.test:25");
  Settings().WriteString("OUTMAPSERVER", address + ":" + port, "mail.example.test:25");
  Start();
  EXPECT_EQ(Listening(), (std::vector<std::string>{"SMTP 0.0.0.0:" + port}));
}

TEST_F(RootServerTest, AnOccupiedPortIsLoggedAndTheOtherServicesStillListen) {
  // Stays open until the end of the test, so the port is still taken when Start tries to bind it.
  Socket squatter = Socket::ListenTcp(address, static_cast<std::uint16_t>(std::stoi(pop3_port)));
  Settings().WriteString("OUTMAPSERVER", address, "127.0.0.1");
  Start();
  EXPECT_EQ(Listening(), (std::vector<std::string>{"IMAP " + address + ":" + imap_port,
                                                  "SMTP " + address + ":" + smtp_port}));
  const std::string failure = "POP3 on " + address + ":" + pop3_port +
                              " not started ([WORKSTATION] POP3=" + pop3_port + ", [OUTMAPSERVER] " +
                              address + "): bind " + address + ":" + pop3_port + ": Address already in use";
  // StartRootServer still returned true in Start: a single listener's failure is reported in this
  // list and does not stop the others.
  ASSERT_EQ(root->ListenerFailures().size(), 1u);
  EXPECT_EQ(ListenerFailureText(root->ListenerFailures()[0]), failure);
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("ERROR\r\nThe TesserMail Service " + address + ":" + pop3_port +
                     " is already in use. Can not start TesserMail\r\n" + failure +
                     "\r\nREMEDY\r\nThis MAY EFFECT your TesserMail "
                     "POP3 (Receiving) service, however TesserMail may operate correctly\r\n"),
            std::string::npos)
      << log;
}

// A typo in a port, a port no address is mapped to and an address that is not this machine's each leave
// one failure naming the setting and the reason, and one error log entry; the other listeners start.
TEST_F(RootServerTest, AListenerThatCannotStartNamesItsSettingAndReason) {
  // The value starts with digits, so a lenient conversion would read 25 from it. The whole text
  // has to be a number.
  Settings().WriteString("WORKSTATION", "SMTP", "25x5");
  Settings().WriteString("OUTMAPSERVER", address + ":" + pop3_port, "pop.example.test:110");
  // This address comes from a block reserved for documentation, so no network card here should
  // carry it and bind fails. The same port on the test's own address still starts.
  Settings().WriteString("OUTMAPSERVER", "192.0.2.7:" + pop3_port, "pop.example.test:110");
  Start();
  EXPECT_EQ(Listening(), (std::vector<std::string>{"POP3 " + address + ":" + pop3_port}));
  std::vector<std::string> failures;
  for (const auto& failure : root->ListenerFailures()) failures.push_back(ListenerFailureText(failure));
  // One failure for each cause, in the order SMTP, POP3, IMAP. IMAP fails because both keys name
  // the POP3 port, which leaves no address for its own.
  EXPECT_EQ(failures, (std::vector<std::string>{
                          "SMTP not started ([WORKSTATION] SMTP=25x5): not a port number",
                          "POP3 on 192.0.2.7:" + pop3_port + " not started ([WORKSTATION] POP3=" + pop3_port +
                              ", [OUTMAPSERVER] 192.0.2.7:" + pop3_port + "): bind 192.0.2.7:" + pop3_port +
                              ": Cannot assign requested address",
                          "IMAP not started ([WORKSTATION] IMAP=" + imap_port +
                              "): no [OUTMAPSERVER] key names an address for port " + imap_port,
                      }));
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("ERROR\r\nCan not start the TesserMail SMTP service\r\n" + failures[0] +
                     "\r\nREMEDY\r\nCorrect the setting named above in WS.INI, then restart TesserMail\r\n"),
            std::string::npos)
      << log;
  for (const std::string& failure : failures) EXPECT_NE(log.find(failure), std::string::npos) << failure;
}

TEST_F(RootServerTest, MissingSettingsStartNothing) {
  // SetUp has written the settings, so the file has to be removed before the server is built.
  std::filesystem::remove(folder.Path() / "WS.INI");
  TRootServerHost host;
  host.Timer = &timer;
  host.Cursor = &cursor;
  host.MainThread = &main;
  TRootServer bare(host, "tesser");
  EXPECT_FALSE(bare.StartRootServer());
  EXPECT_TRUE(bare.Listeners().empty());
}

TEST_F(RootServerTest, AutoLogoffCountsFromTheLogonAndWaitsForRouters) {
  const auto start = std::chrono::system_clock::now();
  SetNow(start);
  // Installed before Start, so that the logon is timed by the test's clock and the ten minutes run
  // from start.
  SetClock([this] {
    std::lock_guard lock(clock_mutex);
    return now;
  });
  Settings().WriteString("StartUp", "StartUp", "1");
  Settings().WriteString("DESKTOP", "TIMEOUT", "10");
  Settings().WriteString("OUTMAPSERVER", address + ":" + smtp_port,
                         address + ":" + std::to_string(mail_server.LocalPort()));
  Start();
  ASSERT_TRUE(root->IsServiceLoggedOn());

  SetNow(start + std::chrono::minutes(9));
  // The server's tick is 11 pulses, so 22 pulses give two ticks: enough to notice a time-out
  // whatever point the pulse count stands at.
  Pulses(22);
  EXPECT_TRUE(root->IsServiceLoggedOn()) << "not before its time";

  // A connection is open: the session stays while it runs.
  Socket mail_program = Socket::ConnectTcp(address, static_cast<std::uint16_t>(std::stoi(smtp_port)), kWait);
  main.Call([&] {
    for (std::size_t i = 0; i < root->Listeners().size(); ++i)
      if (root->Listeners()[i].Service == "SMTP") root->SessionAvailable(i);
  });
  // The connection reaching the mail server proves that a router is running before the clock moves
  // on.
  ASSERT_EQ(mail_server.WaitReadable(kWait), WaitResult::Ready);
  Socket forwarded = mail_server.Accept();
  // Eleven minutes is past the limit of ten, so the running router is all that now keeps the
  // session.
  SetNow(start + std::chrono::minutes(11));
  Pulses(22);
  EXPECT_TRUE(root->IsServiceLoggedOn()) << "never while a router runs";
  EXPECT_EQ(root->RouterList("SMTP").size(), 1u);

  mail_program.Close();
  // The router passes on the mail program's close and adds no bytes of its own.
  EXPECT_EQ(ReadToClose(forwarded), "");
  EXPECT_TRUE(WaitUntil([&] {
    main.Drain();
    return root->RouterList("SMTP").empty();
  })) << "the ended router left its list";
  // The clock still stands at eleven minutes. With the router gone, a single tick is enough to log
  // off.
  Pulses(11);
  EXPECT_FALSE(root->IsServiceLoggedOn());
}

TEST_F(RootServerTest, QueueStartsEverySixtyOneTicksWhileFilesWaitAndNeverTwice) {
  Settings().WriteString("WORKSTATION", "COMMTYPE", "3");
  Start();
  const std::filesystem::path messages = root->MessageFolder();
  std::filesystem::create_directories(messages);
  // That is 272 ticks, more than four periods of 61, and still no start: an empty folder must not
  // start the queue.
  Pulses(3000);
  EXPECT_TRUE(queue_starts.empty()) << "nothing waits";

  std::ofstream(messages / "ROUTE1.MSG") << "a@example.test\r\n\r\nSubject: x\r\n\r\nbody\r\n";
  std::ofstream(messages / "req2.msg") << "b@example.test\r\n\r\nSubject: y\r\n\r\nbody\r\n";
  std::ofstream(messages / "held.ERR") << "\r\n";
  // 61 ticks, plus one more because the pulse count may stand anywhere within a tick. It stays
  // well below a second period.
  Pulses(11 * 61 + 11);
  ASSERT_EQ(queue_starts.size(), 1u);
  auto files = queue_starts[0];
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{(messages / "ROUTE1.MSG").string(), (messages / "req2.msg").string()}));
  // The fake leaves both files in the folder, yet nothing counts as waiting once they have been
  // handed to a queue.
  EXPECT_FALSE(root->QueueFilesWaiting());
  Pulses(3000);
  EXPECT_EQ(queue_starts.size(), 1u) << "never twice at once";

  // Until this call the server takes the queue as running, which is what held back further starts
  // during the 3000 pulses above.
  main.Call([&] { queue_terminated(); });
  EXPECT_FALSE(root->QueueRunning());
  int pulses = 0;
  // Fires one pulse at a time to find the exact one that starts the queue.
  while (queue_starts.size() == 1 && pulses < 3000) {
    Pulses(1);
    ++pulses;
  }
  EXPECT_EQ(queue_starts.size(), 2u);
  // 61 ticks of 11 pulses of 100 ms, counted from wherever the pulse stood: about 67 seconds.
  EXPECT_GT(pulses, 11 * 60);
  EXPECT_LE(pulses, 11 * 61);
}

TEST_F(RootServerTest, QueueWaitsForRoutersWhenCommTypeIsLow) {
  Settings().WriteString("WORKSTATION", "COMMTYPE", "2");
  Start();
  std::filesystem::create_directories(root->MessageFolder());
  std::ofstream(std::filesystem::path(root->MessageFolder()) / "x.msg") << "a@example.test\r\n\r\n";
  // As long a wait as in the test above, so it is COMMTYPE 2 and not a lack of time that keeps the
  // queue from starting.
  Pulses(3000);
  EXPECT_TRUE(queue_starts.empty());
}

TEST_F(RootServerTest, HexToRouterReadsTheListEntries) {
  Settings().WriteString("OUTMAPSERVER", address + ":" + smtp_port,
                         address + ":" + std::to_string(mail_server.LocalPort()));
  Start();
  Socket mail_program = Socket::ConnectTcp(address, static_cast<std::uint16_t>(std::stoi(smtp_port)), kWait);
  main.Call([&] {
    for (std::size_t i = 0; i < root->Listeners().size(); ++i)
      if (root->Listeners()[i].Service == "SMTP") root->SessionAvailable(i);
  });
  ASSERT_EQ(root->RouterList("SMTP").size(), 1u);
  ASSERT_EQ(mail_server.WaitReadable(kWait), WaitResult::Ready);
  Socket forwarded = mail_server.Accept();
  // The list holds a router's number as eight hex digits; HexToRouter turns such an entry back
  // into the thread.
  const std::string id = root->RouterList("SMTP")[0];
  ASSERT_EQ(id.size(), 8u);
  TRouterThread* router = root->HexToRouter(id);
  ASSERT_NE(router, nullptr);
  EXPECT_EQ(router->IdText(), id);
  // Blanks in front are skipped and what follows the eight digits is ignored, but other characters
  // in front make the entry unreadable and give a null pointer.
  EXPECT_EQ(root->HexToRouter("   " + id + "zz"), router);
  EXPECT_EQ(root->HexToRouter(LowerAscii(id)), router);
  EXPECT_EQ(root->HexToRouter("zz" + id), nullptr);
  EXPECT_EQ(root->HexToRouter(""), nullptr);

  // Copied first, because the router pointer must not be used once RouterTerminated has taken the
  // router off its list.
  const std::uint32_t number = router->Id();
  main.Call([&] { root->RouterTerminated(number); });
  EXPECT_TRUE(root->RouterList("SMTP").empty());
  EXPECT_EQ(root->HexToRouter(id), nullptr);
  // Its connection closes with it (a router stopped while it still connects tells the client so first).
  const std::string last_words = ReadToClose(mail_program);
  EXPECT_TRUE(last_words.empty() || last_words.rfind("-ERR Server Unavailable", 0) == 0) << last_words;
}

TEST_F(RootServerTest, AFailedAcceptIsLoggedOnceAndTheListenerRestsBeforeItIsWatchedAgain) {
  Settings().WriteString("OUTMAPSERVER", address, address + ":" + std::to_string(mail_server.LocalPort()));
  Start("SMTPtesser");
  ASSERT_EQ(root->Listeners().size(), 1u);
  const std::string fd = std::to_string(root->Listeners()[0].Listening.Fd());
  EXPECT_EQ(watch_calls, (std::vector<std::string>{"watch " + fd}));
  // The listener's descriptor becomes one that accept fails on, as it fails when no descriptor is left.
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // dup2 puts /dev/null under the listener's own descriptor number. The server goes on using that
  // number, and accept fails because it is no longer a socket.
  ASSERT_GE(::dup2(null, std::stoi(fd)), 0);
  ::close(null);

  for (int round = 0; round < 3; ++round) {
    main.Call([&] {
      root->SessionAvailable(0);
      root->SessionAvailable(0);  // resting: not even tried
    });
    EXPECT_EQ(watch_calls.back(), "unwatch " + fd) << round;
    // Noted after the unwatch, so that any further watch or unwatch during the rest changes the
    // count.
    const std::size_t calls = watch_calls.size();
    // Stops one pulse short of the pause. The single pulse after it must end the rest, which pins
    // its length exactly.
    Pulses(TRootServer::AcceptPausePulses - 1);
    EXPECT_EQ(watch_calls.size(), calls) << "still resting";
    Pulses(1);
    EXPECT_EQ(watch_calls.back(), "watch " + fd) << "accepting again";
  }
  const std::string log = ErrorLog();
  const std::string entry =
      "The TesserMail Service " + address + ":" + smtp_port + " could not accept a connection: ";
  ASSERT_NE(log.find(entry), std::string::npos) << log;
  // Searches again from just behind the first hit: three failed rounds must leave one entry, or a
  // lasting shortage would fill the log.
  EXPECT_EQ(log.find(entry, log.find(entry) + 1), std::string::npos) << "once, not at every try: " << log;
  EXPECT_EQ(log.find("Un-trapped"), std::string::npos) << log;
}

TEST_F(RootServerTest, PastMaxSessionsEachProtocolIsToldSoAndClosed) {
  // The limit is on the sum over all services. One SMTP and one IMAP session use it up, so POP3 is
  // refused as well although it has no session.
  Settings().WriteString("WorkStation", "MaxSessions", "2");
  Settings().WriteString("OUTMAPSERVER", address, address + ":" + std::to_string(mail_server.LocalPort()));
  Start();
  // Both ends are kept open here, because a session ends when one of its sockets closes.
  std::vector<Socket> held;
  std::vector<Socket> forwarded;
  for (const char* service : {"SMTP", "IMAP"}) {
    held.push_back(Connect(service));
    forwarded.push_back(Forwarded());
    ASSERT_TRUE(forwarded.back().Valid()) << service;
  }
  // A mail program understands the refusal only in the form of its own protocol: a 421 reply,
  // "-ERR" or an untagged "BYE".
  const struct {
    const char* service;
    const char* reply;
  } refusals[] = {
      {"SMTP", "421 Too many connections\r\n"},
      {"POP3", "-ERR Too many connections\r\n"},
      {"IMAP", "* BYE Too many connections\r\n"},
  };
  for (const auto& refusal : refusals) {
    Socket refused = Connect(refusal.service);
    EXPECT_EQ(ReadToClose(refused), refusal.reply) << refusal.service;
  }
  // A wait of zero only looks whether a connection is there. Each refusal has been read to its end
  // by now, so a forwarded one would be seen.
  EXPECT_EQ(mail_server.WaitReadable(std::chrono::milliseconds(0)), WaitResult::Timeout)
      << "nothing forwarded";
  main.Call([&] { EXPECT_EQ(RouterCount(), 2u); });

  // A session ends: the next connection is served again.
  held[0].Close();
  // The place becomes free only when the ended router has left its list; connecting sooner could
  // be refused. The IMAP session is the one that remains.
  ASSERT_TRUE(WaitForRouters(1));
  Socket again = Connect("POP3");
  EXPECT_TRUE(Forwarded().Valid());
  main.Call([&] { EXPECT_EQ(root->RouterList("POP3").size(), 1u); });
}

TEST_F(RootServerTest, ASessionWithoutAByteForTheIdleTimeoutIsClosed) {
  const auto start = std::chrono::system_clock::now();
  SetNow(start);
  SetClock([this] {
    std::lock_guard lock(clock_mutex);
    return now;
  });
  Settings().WriteString("OUTMAPSERVER", address + ":" + smtp_port,
                         address + ":" + std::to_string(mail_server.LocalPort()));
  const struct {
    const char* setting;  // nullptr: no key
    int minutes;          // 0: never
  } rows[] = {{nullptr, 10}, {"3", 3}, {"0", 0}};
  // Carried from row to row so that the clock never goes back between servers.
  auto when = start;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.setting ? row.setting : "default");
    if (row.setting)
      Settings().WriteString("WorkStation", "IdleTimeout", row.setting);
    else
      Settings().DeleteKey("WorkStation", "IdleTimeout");
    // Each row needs a new server started with its setting. The old one goes first, as the new one
    // binds the same port.
    root.reset();
    main.Reopen();
    Start();
    Socket mail_program = Connect("SMTP");
    Socket forwarded = Forwarded();
    ASSERT_TRUE(forwarded.Valid());
    // A byte each way, now and after a wait just short of the time-out: the session stays.
    const auto exchange = [&] {
      mail_program.SendAll("c");
      forwarded.SendAll("s");
      return ReadBytes(forwarded, 1) == "c" && ReadBytes(mail_program, 1) == "s";
    };
    ASSERT_TRUE(exchange());
    // For ten minutes this is nine and a half; for 0 it is 30 seconds short of a day, far past the
    // default.
    const auto quiet =
        std::chrono::minutes(row.minutes > 0 ? row.minutes : 24 * 60) - std::chrono::seconds(30);
    when += quiet;
    SetNow(when);
    Pulses(33);
    // The exchange must get through, and it also renews the time of the last byte, so the wait
    // below counts from here.
    ASSERT_TRUE(exchange()) << "closed before its time";
    if (row.minutes == 0) {
      // Thirty days without a byte, to show that 0 turns the time-out off instead of making it
      // very short or merely long.
      when += std::chrono::hours(24 * 30);
      SetNow(when);
      Pulses(33);
      EXPECT_TRUE(exchange()) << "no time-out at all";
      continue;
    }
    // Past the time-out since the last byte: the next tick closes both sides. (The clock moves on at each
    // try, so a router that noted its last byte late is caught too.)
    bool closed = false;
    for (int i = 0; i < 200 && !closed; ++i) {
      // Each try goes half a minute past the limit, 10:30 for the default, and fires one tick.
      // With 50 ms of waiting in each, 200 tries give up after about ten seconds.
      when += std::chrono::minutes(row.minutes) + std::chrono::seconds(30);
      SetNow(when);
      Pulses(11);
      // A closed connection also counts as readable. The reads below then show that it ended
      // without any text.
      closed = mail_program.WaitReadable(std::chrono::milliseconds(50)) == WaitResult::Ready;
    }
    EXPECT_EQ(ReadToClose(mail_program), "");
    EXPECT_EQ(ReadToClose(forwarded), "");
    EXPECT_TRUE(WaitForRouters(0));
    EXPECT_NE(RouterLogText().find("<EXE: Session idle too long, closed"), std::string::npos);
  }
}

TEST_F(RootServerTest, StoppingLetsGoOfARouterThatWaitsForTheMainThread) {
  Settings().WriteString("OUTMAPSERVER", address + ":" + smtp_port,
                         address + ":" + std::to_string(mail_server.LocalPort()));
  // The main thread's loop does not run: it is busy stopping, as when the program ends.
  TEventLoop loop;
  // Three states: -1 while the router has not had an answer, 0 for a refused logon and 1 for one
  // that ran.
  std::atomic<int> logged_on{-1};
  std::promise<void> stopped;
  std::thread main_thread([&] {
    loop.BeginHosted();
    TRootServerHost host;
    host.Timer = &timer;
    host.Cursor = &cursor;
    host.MainThread = &loop;
    auto server = std::make_unique<TRootServer>(host, "SMTPtesser");
    server->SetRouterFactory("SMTP", [&](Socket accepted, TRouterHost router_host) {
      auto router = std::make_unique<TestRouter>(std::move(accepted), std::move(router_host), "SMTP");
      // SyncLogOn needs the main thread and waits for it, while the stop below has the main thread
      // wait for the router. Unless the stop turns the waiting call away, neither can go on.
      router->on_started = [&](TestRouter& self) { logged_on = self.SyncLogOn() ? 1 : 0; };
      return router;
    });
    EXPECT_TRUE(server->StartRootServer());
    Socket mail_program =
        Socket::ConnectTcp(address, static_cast<std::uint16_t>(std::stoi(smtp_port)), kWait);
    server->SessionAvailable(0);
    // The router's logon now waits in the main thread's queue.
    pollfd posted{loop.PostedWorkFd(), POLLIN, 0};
    // Waits until the logon has really been posted. Stopping sooner could end the router before it
    // waits, and the case would not be tested.
    EXPECT_EQ(::poll(&posted, 1, static_cast<int>(std::chrono::milliseconds(kWait).count())), 1);
    server.reset();
    stopped.set_value();
  });
  // The wait has a limit, so that a deadlock gives a failed test instead of one that hangs.
  const bool in_time = stopped.get_future().wait_for(kWait) == std::future_status::ready;
  if (!in_time) loop.Close();  // frees the router, so that the test can end
  // Joined before the checks, as the thread uses loop, logged_on and stopped, which are local to
  // this test.
  main_thread.join();
  EXPECT_TRUE(in_time) << "the stop waited for a router that waited for it";
  EXPECT_EQ(logged_on.load(), 0) << "the logon is refused, not run";
}

}  // namespace
}  // namespace tesser::testing
