// One proxied connection over real loopback sockets: relay, line interception, access, forwarding,
// captures, keep-alives, closing and the log.
#include <fstream>
#include <future>
#include <random>

#include "platform/AsciiText.h"
#include "proxy/server/tests/RouterTestBed.h"

namespace tesser::testing {
namespace {

using TDataMode = TRouterThread::TDataMode;

// A real router runs between two sockets: a test writes as the mail program on client or as the
// mail server on server, and reads what comes out at the other end. Protocol behaviour is plugged
// in as modes, intercept lists and handlers, set before Start so that they are in place for the
// first byte. Handlers run while the test goes on, so results come back through the sockets or
// through promises. A test that connects repeatedly must wait for termination, reset the router
// and clear terminated, or a stale id would satisfy the next wait at once.
class RouterThreadTest : public RouterTestBed {};

TEST_F(RouterThreadTest, RelaysLinesBothWaysAlsoInSmallPieces) {
  Connect();
  server.SendAll("220 mail.example.test ready\r\n");
  EXPECT_EQ(Line(client), "220 mail.example.test ready");
  // The cuts fall inside words and between CR and LF, so the line end itself has to be recognised
  // across two reads.
  for (const char* piece : {"HE", "LO client.exa", "mple.test\r", "\nNOOP\r\n"}) {
    client.SendAll(piece);
    // The pause makes it likely that the pieces arrive as separate reads instead of being joined
    // on the way.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(Line(server), "HELO client.example.test");
  EXPECT_EQ(Line(server), "NOOP");
  server.SendAll("250 o");
  server.SendAll("k\r\n");
  EXPECT_EQ(Line(client), "250 ok");
}

TEST_F(RouterThreadTest, ServerLinesRelayedInLineMode) {
  Connect([](TestRouter& r) {
    r.SetServerMode(TDataMode::Lines);
    // No server line handler is set; the flag alone makes complete server lines go on to the
    // client.
    r.relay_server_lines_ = true;
  });
  server.SendAll("+OK one\r\n+OK tw");
  server.SendAll("o\r\n");
  EXPECT_EQ(Line(client), "+OK one");
  EXPECT_EQ(Line(client), "+OK two");
}

TEST_F(RouterThreadTest, InterceptedLinesReachTheHandler) {
  struct Case {
    std::vector<std::string> intercepts;
    std::string line;
    bool to_handler;
  };
  // Keywords match whatever the letter case. The empty line goes to the handler even with no
  // intercepts at all, and a lone "." does so though only RCPT is listed; ".." is an ordinary line
  // and is relayed. "*" takes any line.
  const std::vector<Case> cases = {
      {{"RCPT"}, "rcpt to:<a@example.test>", true}, {{"RCPT"}, "NOOP", false}, {{"RCPT"}, "", true},
      {{"RCPT"}, ".", true},                          {{"*"}, "NOOP", true},    {{}, "", true},
      {{"QUIT", "DATA"}, "data", true},              {{}, "..", false},
  };
  for (const Case& c : cases) {
    Connect([&](TestRouter& r) {
      r.client_intercepts_ = c.intercepts;
      r.client_line_handler_ = [](TRouterThread& self, const std::string& upper, const std::string& line) {
        // The handler gets an upper-case copy for comparing and the line as it was typed.
        // SendToClient adds the line end itself, which is why Line can read the reply.
        static_cast<TestRouter&>(self).SendToClient("HANDLED [" + upper + "] [" + line + "]");
      };
    });
    client.SendAll(c.line + "\r\n");
    if (c.to_handler) {
      EXPECT_EQ(Line(client), "HANDLED [" + UpperAscii(c.line) + "] [" + c.line + "]") << c.line;
    } else {
      EXPECT_EQ(Line(server), c.line) << c.line;
    }
    client.Close();
    ASSERT_TRUE(WaitTerminated());
    router.reset();
    terminated.clear();
  }
}

TEST_F(RouterThreadTest, HandlerExceptionsAreSwallowed) {
  Connect([](TestRouter& r) {
    r.client_intercepts_ = {"BOOM"};
    r.client_line_handler_ = [](TRouterThread&, const std::string&, const std::string&) {
      throw std::runtime_error("handler broke");
    };
  });
  // Both lines go out in one send. The server seeing NOOP first proves two things: the line whose
  // handler threw is not relayed, and the router carries on with the next one.
  client.SendAll("BOOM\r\nNOOP\r\n");
  EXPECT_EQ(Line(server), "NOOP");
}

TEST_F(RouterThreadTest, RawRelayPassesBinaryDataIntact) {
  Connect([](TestRouter& r) { r.SetClientMode(TDataMode::Raw); });
  std::string data(1 << 20, '\0');
  // The fixed seed gives the same bytes on every run. A megabyte of random bytes holds NULs, CRs
  // and LFs at odd places, which line handling would trip over.
  std::mt19937 random(7);
  for (char& c : data) c = static_cast<char>(random());
  // Sending needs its own thread: if the socket buffers can't hold the megabyte, SendAll blocks
  // until someone reads, and the reader is this thread.
  std::thread sender([&] { client.SendAll(data); });
  EXPECT_EQ(ReadBytes(server, data.size()), data);
  sender.join();
  // Only the client side was set to Raw; the way back runs in the server side's default mode,
  // which must leave the bytes alone too.
  std::thread back([&] { server.SendAll(data); });
  EXPECT_EQ(ReadBytes(client, data.size()), data);
  back.join();
}

TEST_F(RouterThreadTest, RefusesPeersOutsideTheAccessList) {
  Settings().EraseSection("ACCESS ALLOWED");
  for (const std::string prefix : {"-ERR", "550"}) {
    Connect([&](TestRouter& r) { r.error_prefix_ = prefix; }, false);
    // The client's own local address is the peer address the router sees. Reading to the close
    // also proves that the refusal is the only output and that the connection is ended after it.
    EXPECT_EQ(ReadToClose(client),
              prefix + " Access Not Allowed from IP Address (" + client.LocalAddress() + ")\r\n");
    ASSERT_TRUE(WaitTerminated());
    router.reset();
    terminated.clear();
  }
  EXPECT_NE(RouterLogText().find("<EXE: Access Not Allowed from IP Address ("), std::string::npos);
}

TEST_F(RouterThreadTest, TellsTheClientWhenThereIsNoServer) {
  // With the mapping gone, host and port are both empty, which leaves just the colon between the
  // parentheses of the reply.
  Settings().DeleteKey("OutMapServer", address + ":" + ListenPort());
  Connect({}, false);
  EXPECT_EQ(ReadToClose(client), "-ERR NO Forwarding Data (:)\r\n");
  ASSERT_TRUE(WaitTerminated());
  router.reset();

  // An unreachable server is a passing fault where the protocol has a reply for one, and always an entry
  // of the error log naming the route and the reason.
  const std::uint16_t closed = FreePort(address);
  // Nothing listens on this port, so the connect is refused instead of running into a time-out.
  MapTo(address + ":" + std::to_string(closed));
  for (const std::string prefix : {"", "421"}) {
    // An empty unavailable_prefix_ makes the reply fall back to "-ERR"; "421" is used as it
    // stands.
    Connect([&](TestRouter& r) { r.unavailable_prefix_ = prefix; }, false);
    EXPECT_EQ(ReadToClose(client), (prefix.empty() ? "-ERR" : prefix) + " Server Unavailable :" + address +
                                       " port " + std::to_string(closed) + ")\r\n");
    ASSERT_TRUE(WaitTerminated());
    router.reset();
    terminated.clear();
  }
  std::ifstream in(folder.Path() / "TesError.Log", std::ios::binary);
  const std::string log(std::istreambuf_iterator<char>(in), {});
  // The route is named by listening address and port, target, and the key that chose it, so the
  // entry leads straight to the line in the settings.
  EXPECT_NE(log.find("ERROR\r\nThe TesserMail route " + address + ":" + ListenPort() + " to " + address +
                     ":" + std::to_string(closed) + " ([OUTMAPSERVER] " + address + ":" + ListenPort() +
                     ") can not reach its server: connect " + address + ":" + std::to_string(closed) +
                     ": Connection refused\r\nREMEDY\r\n"),
            std::string::npos)
      << log;
}

TEST_F(RouterThreadTest, ClientCaptureEndsAtItsTerminatorAndKeepsWhatFollows) {
  Connect([](TestRouter& r) {
    r.client_intercepts_ = {"DATA"};
    r.client_line_handler_ = [](TRouterThread& self, const std::string&, const std::string&) {
      auto& router = static_cast<TestRouter&>(self);
      router.SendToClient("354 go ahead");
      // The terminator is set before the mode changes, so capturing never starts without knowing
      // its end.
      router.client_capture_terminator_ = "\r\n.\r\n";
      router.SetClientMode(TDataMode::Capture);
      router.FlushClientToCapture();
    };
    r.client_capture_done_ = [](TRouterThread& self) {
      auto& router = static_cast<TestRouter&>(self);
      // Going back to Lines here is what lets the QUIT behind the terminator be handled as a
      // command and relayed, not captured.
      router.SetClientMode(TDataMode::Lines);
      std::string shown;
      // CR and LF are spelled out because Line stops at a line end; raw breaks would split the
      // reply into several.
      for (char c : router.client_capture_.View()) shown += c == '\r' ? std::string("<CR>") : c == '\n' ? "<LF>" : std::string(1, c);
      router.SendToClient("250 captured [" + shown + "]");
      router.client_capture_.Clear();
    };
  });
  client.SendAll("DATA\r\n");
  EXPECT_EQ(Line(client), "354 go ahead");
  // The terminator is split across two sends, and QUIT rides behind it.
  client.SendAll("Subject: x\r\n\r\nbody\r\n.");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  client.SendAll("\r\nQUIT\r\n");
  // The terminator belongs to the captured data, and nothing of QUIT does.
  EXPECT_EQ(Line(client), "250 captured [Subject: x<CR><LF><CR><LF>body<CR><LF>.<CR><LF>]");
  EXPECT_EQ(Line(server), "QUIT");
}

TEST_F(RouterThreadTest, ServerCaptureEndsAtItsTerminator) {
  const std::string body = std::string(10000, 'm') + "\r\n.\r\n";
  Connect([](TestRouter& r) {
    r.SetServerMode(TDataMode::Capture);
    r.server_capture_terminator_ = "\r\n.\r\n";
    r.server_capture_done_ = [](TRouterThread& self) {
      auto& router = static_cast<TestRouter&>(self);
      router.SetServerMode(TDataMode::Raw);
      router.SendToClient("captured " + std::to_string(router.server_capture_.Size()));
    };
  });
  // The body is 10000 + 5 = 10005 bytes. The first send carries 6000, the second the other 4005
  // with the terminator and then a further reply, which must not count toward the captured size.
  server.SendAll(body.substr(0, 6000));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  server.SendAll(body.substr(6000) + "+OK next\r\n");
  EXPECT_EQ(Line(client), "captured " + std::to_string(body.size()));
}

TEST_F(RouterThreadTest, CaptureOverItsCapGivesAnErrorEntryAndLine) {
  Connect([](TestRouter& r) {
    // The cap is 1000 and the 5000 bytes hold no terminator, so the capture can only end by
    // exceeding its cap. The client then gets one error line and the close.
    r.client_capture_.SetCap(1000);
    r.client_capture_terminator_ = "\r\n.\r\n";
    r.SetClientMode(TDataMode::Capture);
  });
  client.SendAll(std::string(5000, 'z'));
  EXPECT_EQ(ReadToClose(client), "-ERR Message too large for TesserMail\r\n");
  EXPECT_TRUE(WaitTerminated());
  std::ifstream log(folder.Path() / "TesError.Log");
  const std::string text((std::istreambuf_iterator<char>(log)), {});
  EXPECT_NE(text.find("ERROR\r\nA message from "), std::string::npos) << text;
}

TEST_F(RouterThreadTest, KeepAliveGoesOutEveryNPlusOneTicks) {
  Connect();
  // With 15 the text goes out on the 16th tick: the first 15 are silent, the next one sends, and
  // the count starts again. The test calls HoldTick itself, so no real time is involved.
  router->StartHoldClient(15, "x");
  auto available = [this] {
    std::string got;
    char bytes[256];
    // Collects until the line has been quiet for 50 ms, so a second keep-alive would show as "xx"
    // instead of being missed.
    while (client.WaitReadable(std::chrono::milliseconds(50)) == WaitResult::Ready) {
      const std::ptrdiff_t n = client.Receive(bytes, sizeof bytes);
      if (n <= 0) break;
      got.append(bytes, static_cast<std::size_t>(n));
    }
    return got;
  };
  for (int tick = 1; tick <= 15; ++tick) router->HoldTick();
  EXPECT_EQ(available(), "");
  router->HoldTick();
  EXPECT_EQ(available(), "x");
  for (int tick = 1; tick <= 16; ++tick) router->HoldTick();
  EXPECT_EQ(available(), "x");
  router->StopHoldClient();
  // Forty ticks would cover two more intervals of 16, so silence here means that the keep-alive is
  // really off.
  for (int tick = 1; tick <= 40; ++tick) router->HoldTick();
  EXPECT_EQ(available(), "");
}

TEST_F(RouterThreadTest, KeepAlivesNeverLandInsideALine) {
  Connect([](TestRouter& r) {
    r.SetServerMode(TDataMode::Lines);
    r.relay_server_lines_ = true;
  });
  // With 0 every tick is due, so the pulse thread offers keep-alives as fast as it can while the
  // lines pass through.
  router->StartHoldClient(0, "HOLD\r\n");
  const std::string line(8000, 'a');
  constexpr int kLines = 300;
  std::atomic<bool> done{false};
  std::thread pulse([&] {
    while (!done.load()) router->HoldTick();
  });
  // About 2.4 MB goes out in all, so the sender must not share a thread with the reader, or full
  // buffers could stop both.
  std::thread sender([&] {
    for (int i = 0; i < kLines; ++i) server.SendAll(line + "\r\n");
  });
  int seen = 0;
  int holds = 0;
  while (seen < kLines) {
    const std::string got = Line(client);
    ASSERT_NE(got, "<none>");
    if (got == "HOLD") {
      ++holds;
    } else {
      // A keep-alive that landed inside a line would make it neither "HOLD" nor the full 8000
      // characters, and fail here.
      ASSERT_EQ(got, line) << "after " << seen << " lines";
      ++seen;
    }
  }
  sender.join();
  // Stopped while the pulse thread is still ticking, so the stop has to hold against ticks that
  // run at the same time.
  router->StopHoldClient();
  done = true;
  pulse.join();
  server.SendAll("END\r\n");
  // Keep-alives sent before the stop may still wait in the socket; they are read away up to END.
  // From there on AFTER must follow directly.
  std::string rest = Line(client);
  while (rest == "HOLD") rest = Line(client);
  EXPECT_EQ(rest, "END");
  server.SendAll("AFTER\r\n");
  EXPECT_EQ(Line(client), "AFTER") << "no keep-alive follows StopHoldClient";
  // Guards the test itself: without any keep-alive among the lines, the loop would have proved
  // nothing.
  EXPECT_GT(holds, 0);
}

TEST_F(RouterThreadTest, PeerClosingDuringEngineWorkEndsTheRouter) {
  std::promise<void> client_gone;
  std::promise<std::pair<bool, int>> outcome;
  Connect([&](TestRouter& r) {
    r.client_intercepts_ = {"WORK"};
    r.client_line_handler_ = [&](TRouterThread& self, const std::string&, const std::string&) {
      auto& router = static_cast<TestRouter&>(self);
      // The handler stays in its critical section until the test has closed the client, so the
      // close always falls in the middle of the work. EndCritical then reports that the router is
      // to stop, and the engine's CloseRequest has become 1.
      router.BeginCritical();
      client_gone.get_future().wait();
      const bool stopped = router.EndCritical();
      outcome.set_value({stopped, router.Engine().Progress.CloseRequest});
    };
  });
  client.SendAll("WORK\r\n");
  client.Close();
  client_gone.set_value();
  // Waiting for the outcome also keeps the two promises alive until the handler, which holds them
  // by reference, has set its result.
  const auto [stopped, close_request] = outcome.get_future().get();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(close_request, 1);
  EXPECT_TRUE(WaitTerminated());
  // The intercepted WORK never went to the server, which sees only the close.
  EXPECT_EQ(ReadToClose(server), "");
  EXPECT_TRUE(router->Finished());
}

TEST_F(RouterThreadTest, EveryConnectionEndsItsThread) {
  Connect();
  // Either side may leave first: the router's thread ends and the other side is closed without
  // stray bytes.
  client.Close();
  EXPECT_TRUE(WaitTerminated());
  EXPECT_EQ(ReadToClose(server), "");
  router.reset();  // joins at once
  terminated.clear();

  Connect();
  server.Close();
  EXPECT_EQ(ReadToClose(client), "");
  EXPECT_TRUE(WaitTerminated());
}

TEST_F(RouterThreadTest, RemoteUnloadOnlyForItsUpperCaseKeyword) {
  struct Case {
    std::string keyword;
    std::string line;
    int ends;
  };
  // The line is upper-cased and compared as a whole with NAFO- plus the keyword as stored. A
  // keyword stored as "stop" can therefore never match, "NAFO-STOPP" is too long, and the keyword
  // NO switches the command off. A line that doesn't match is relayed like any other.
  for (const Case& c : std::vector<Case>{{"STOP", "nafo-stop", 1},
                                         {"STOP", "NAFO-STOP", 1},
                                         {"stop", "nafo-stop", 0},
                                         {"NO", "NAFO-NO", 0},
                                         {"STOP", "NAFO-STOPP", 0}}) {
    program_end_requests = 0;
    Settings().WriteString("UNLOAD", "UNLOAD", c.keyword);
    Connect();
    client.SendAll(c.line + "\r\nNOOP\r\n");
    if (c.ends == 0) {
      EXPECT_EQ(Line(server), c.line) << c.keyword;
    }
    // Lines are handled in order, so once NOOP has come through, the line before it has been dealt
    // with and the count below is final. A line that did match is not relayed, so NOOP is then the
    // first the server sees.
    EXPECT_EQ(Line(server), "NOOP") << c.keyword << " " << c.line;
    EXPECT_EQ(program_end_requests.load(), c.ends) << c.keyword << " " << c.line;
    client.Close();
    ASSERT_TRUE(WaitTerminated());
    router.reset();
    terminated.clear();
  }
}

TEST_F(RouterThreadTest, LongRunsWithoutLineEndsDoNotStall) {
  Connect();
  const std::string run(20000, 'a');
  client.SendAll(run + "\r\nNOOP\r\n");
  // The 8 bytes are CR LF, NOOP and CR LF. Without interception the long run arrives unchanged,
  // with no line end put in where a buffer filled up.
  EXPECT_EQ(ReadBytes(server, run.size() + 8), run + "\r\nNOOP\r\n");

  router.reset();
  Connect([](TestRouter& r) {
    r.client_intercepts_ = {"*"};
    r.client_line_handler_ = [](TRouterThread& self, const std::string&, const std::string& line) {
      static_cast<TestRouter&>(self).SendToClient("LEN " + std::to_string(line.size()));
    };
  });
  client.SendAll(run + "\r\n");
  // An intercepted line is cut when the buffer is full: the handler gets LineBufferSize - 1
  // characters first and the rest as a line of its own. Two pieces are enough only while the run
  // is no longer than twice that.
  EXPECT_EQ(Line(client), "LEN " + std::to_string(TRouterThread::LineBufferSize - 1));
  EXPECT_EQ(Line(client), "LEN " + std::to_string(run.size() - (TRouterThread::LineBufferSize - 1)));
}

TEST_F(RouterThreadTest, RelayedLoginsLeaveNoSecretInTheLog) {
  Connect();
  const std::vector<std::pair<std::string, std::string>> dialogue = {
      {"USER bob", "+OK"},
      {"PASS hunter2-pop", "+OK logged in"},
      {"a1 LOGIN bob s3cret-imap", "a1 OK"},
      {"AUTH PLAIN AGJnZxHwvYKhll7kODNyKZK=", "235 ok"},
      {"AUTH LOGIN", "334 VXNlcm5hbWU6"},
      {"Ym9i", "334 UGFzc3dvcmQ6"},
      {"bG1voQ3xj3NtgaE2", "235 ok"},
      {"NOOP after", "250 ok"},
  };
  // Each reply is awaited before the next command, because the lines after AUTH LOGIN carry no
  // keyword; only the exchange before them marks them as credentials.
  for (const auto& [command, reply] : dialogue) {
    client.SendAll(command + "\r\n");
    // What must be kept out of the log still has to reach the server unchanged.
    ASSERT_EQ(Line(server), command);
    server.SendAll(reply + "\r\n");
    ASSERT_EQ(Line(client), reply);
  }
  const std::string log = RouterLogText();
  for (const char* secret : {"hunter2", "s3cret", "AGJnZxHwvYKhll7kODNyKZK=", "bG1voQ3xj3NtgaE2"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
  // Proves that commands are logged at all, and that logging in clear resumes once the logins are
  // over; an empty log would pass the loop above.
  EXPECT_NE(log.find("> FORWARD CMD:NOOP after"), std::string::npos) << log;
}

// Records on which thread the logon prompt came.
class ThreadNotingUi : public FakeEngineUi {
 public:
  // Notes the calling thread, then leaves the answer to the fake. The list has no lock; the test
  // reads it only after both routers have ended.
  TLogonAnswer PromptLogon(const TLogonPrompt& prompt) override {
    prompt_threads.push_back(std::this_thread::get_id());
    return FakeEngineUi::PromptLogon(prompt);
  }
  std::vector<std::thread::id> prompt_threads;
};

TEST_F(RouterThreadTest, LogonPromptsRunOnTheMainThreadOnly) {
  AddUser("alice", "correct horse");
  Settings().WriteString("WorkStation", "DefaultUser", "alice");
  ThreadNotingUi ui;
  ui.Answer("alice", "correct horse");
  // The second pass gives the host no user interface: the logon must then fail instead of
  // prompting from the router's own thread, so one prompt is expected over both passes.
  for (IEngineUi* main_ui : {static_cast<IEngineUi*>(&ui), static_cast<IEngineUi*>(nullptr)}) {
    // Connect builds its host itself, so the steps are repeated here to get MainUi in before the
    // router is made.
    client = Socket::ConnectTcp(address, listener.LocalPort(), kWait);
    ASSERT_EQ(listener.WaitReadable(kWait), WaitResult::Ready);
    TRouterHost host = Host();
    host.MainUi = main_ui;
    router = std::make_unique<TestRouter>(listener.Accept(), host);
    router->SetLocal(address, ListenPort());
    router->SetSessionRecord(TSessionRecord("TWService", ""));
    // The logon is asked for at session start, within the router; the prompt has to be carried
    // over to the main thread and its answer brought back.
    router->on_started = [](TestRouter& r) { r.SendToClient(r.SyncLogOn() ? "LOGGED ON" : "REFUSED"); };
    router->Start();
    ASSERT_EQ(mail_server.WaitReadable(kWait), WaitResult::Ready);
    server = mail_server.Accept();
    EXPECT_EQ(Line(client), main_ui ? "LOGGED ON" : "REFUSED");
    client.Close();
    ASSERT_TRUE(WaitTerminated());
    router.reset();
    terminated.clear();
  }
  ASSERT_EQ(ui.prompt_threads.size(), 1u);
  EXPECT_EQ(ui.prompt_threads[0], main.Id());
}

// Progress windows as a person would see them, recorded.
struct ViewRecord {
  std::vector<std::string> events;
};

class RecordingCryptoView : public ICryptoProgressView {
 public:
  // The view keeps a reference and writes to the record even in its destructor, so the record must
  // outlive it.
  explicit RecordingCryptoView(ViewRecord& record) : record_(record) { record_.events.push_back("crypto created"); }
  ~RecordingCryptoView() override { record_.events.push_back("crypto released"); }
  void SetCaption(std::string_view caption) override { record_.events.push_back("caption " + std::string(caption)); }
  void SetCompression(bool working, std::string_view text, int percent) override {
    // The flag is recorded as 1 or 0, giving entries such as "compression 1 [Compressing] 40".
    record_.events.push_back("compression " + std::to_string(working) + " [" + std::string(text) + "] " +
                             std::to_string(percent));
  }
  void SetEncryption(bool working, std::string_view text, int percent) override {
    record_.events.push_back("encryption " + std::to_string(working) + " [" + std::string(text) + "] " +
                             std::to_string(percent));
  }
  void Show() override { record_.events.push_back("crypto shown"); }

 private:
  ViewRecord& record_;
};

class RecordingCommView : public ICommProgressView {
 public:
  explicit RecordingCommView(ViewRecord& record) : record_(record) { record_.events.push_back("comm created"); }
  ~RecordingCommView() override { record_.events.push_back("comm released"); }
  void SetProgress(std::string_view label, int percent) override {
    record_.events.push_back("progress [" + std::string(label) + "] " + std::to_string(percent));
  }
  void SetElapsed(std::string_view text) override { record_.events.push_back(std::string(text)); }
  void Show() override { record_.events.push_back("comm shown"); }

 private:
  ViewRecord& record_;
};

class RecordingViews : public IProgressViewFactory {
 public:
  std::unique_ptr<ICryptoProgressView> CreateCryptoView() override {
    return std::make_unique<RecordingCryptoView>(record);
  }
  std::unique_ptr<ICommProgressView> CreateCommView() override {
    return std::make_unique<RecordingCommView>(record);
  }
  // Empties the list as it returns it, so each comparison covers just the events since the last
  // one.
  std::vector<std::string> Take() { return std::exchange(record.events, {}); }
  ViewRecord record;
};

TEST_F(RouterThreadTest, ProgressWindowsFollowTheEngineAndTheTransfer) {
  const auto start = std::chrono::system_clock::now();
  auto now = start;
  std::mutex clock_mutex;
  // A clock set by hand makes the elapsed times exact. It is locked because it may be read on
  // another thread than the one that moves it.
  SetClock([&] {
    std::lock_guard lock(clock_mutex);
    return now;
  });
  RecordingViews views;
  for (const bool show : {false, true}) {
    client = Socket::ConnectTcp(address, listener.LocalPort(), kWait);
    ASSERT_EQ(listener.WaitReadable(kWait), WaitResult::Ready);
    TRouterHost host = Host();
    host.Views = &views;
    router = std::make_unique<TestRouter>(listener.Accept(), host);
    router->SetLocal(address, ListenPort());
    router->client_intercepts_ = {"*"};
    // Each command puts the engine or the transfer into one state, and the DONE reply tells the
    // test that the state is set.
    router->client_line_handler_ = [show](TRouterThread& self, const std::string& upper, const std::string&) {
      auto& r = static_cast<TestRouter&>(self);
      TTesserCrypto& engine = r.Engine();
      if (upper == "COMPRESS") {
        engine.ShowProgress = show;
        engine.BeginOperation();
        engine.Progress.Compressing = 1;
        engine.Progress.CompressionText = "Compressing";
        engine.CompressProgress(40);
      } else if (upper == "CLOSE") {
        engine.RequestProgressClose();
      } else if (upper == "RECEIVE") {
        r.SetCommunication(true, -1);
      } else if (upper == "PERCENT") {
        r.SetCommunication(true, 30);
      }
      r.SendToClient("DONE " + upper);
    };
    router->Start();
    ASSERT_EQ(mail_server.WaitReadable(kWait), WaitResult::Ready);
    server = mail_server.Accept();
    // The reply is awaited before the update is run on the main thread, so the windows are drawn
    // from the new state and not from the one before.
    auto step = [&](const std::string& command) {
      client.SendAll(command + "\r\n");
      ASSERT_EQ(Line(client), "DONE " + command);
      main.Call([&] { router->UpdateProgressForms(); });
    };
    step("COMPRESS");
    if (!show) {
      EXPECT_TRUE(views.Take().empty()) << "no window while the engine hides its progress";
      client.Close();
      ASSERT_TRUE(WaitTerminated());
      router.reset();
      terminated.clear();
      continue;
    }
    EXPECT_EQ(views.Take(), (std::vector<std::string>{"crypto created", "caption TesserMail Cryptography",
                                                     "compression 1 [Compressing] 40", "encryption 0 [] 0",
                                                     "crypto shown"}));
    step("CLOSE");
    // The close request alone releases the window; no caption or percentage is written first.
    EXPECT_EQ(views.Take(), (std::vector<std::string>{"crypto released"}));
    step("RECEIVE");
    {
      // The lock ends with this block: the update below reads the clock through the same mutex and
      // would otherwise wait for it forever.
      std::lock_guard lock(clock_mutex);
      now = start + std::chrono::seconds(65);
    }
    main.Call([&] { router->UpdateProgressForms(); });
    // Two updates are recorded: the first creates the window at zero seconds, the second redraws
    // the same one after 65 seconds, shown as 1 minute and 5 seconds. A percentage of -1 stands
    // for an unknown size.
    EXPECT_EQ(views.Take(), (std::vector<std::string>{"comm created", "progress [Size Unknown] -1",
                                                     "Time Ellapsed 00(min)00(sec)", "comm shown",
                                                     "progress [Size Unknown] -1", "Time Ellapsed 01(min)05(sec)",
                                                     "comm shown"}));
    step("PERCENT");
    // Once a percentage is known, the label goes empty, while the window and its running time are
    // kept.
    EXPECT_EQ(views.Take(), (std::vector<std::string>{"progress [] 30", "Time Ellapsed 01(min)05(sec)",
                                                     "comm shown"}));
    client.Close();
    ASSERT_TRUE(WaitTerminated());
    // The end of the router releases a window that is still open.
    EXPECT_EQ(views.Take(), (std::vector<std::string>{"comm released"}));
  }
  // The clock function refers to locals of this test, so it must be taken out before they go.
  SetClock({});
}

}  // namespace
}  // namespace tesser::testing
