// Incoming mail through the POP3 router: an envelope for this user arrives decrypted with its report, a
// plain message arrives without its key lines, and everything else passes as the server sent it.
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/SQLite.h"
#include "proxy/server/POPRouter.h"
#include "proxy/server/tests/IncomingTestBed.h"

namespace tesser::testing {
namespace {

// How the fake POP3 server answers.
struct PopScript {
  bool list_size = true;       // LIST n tells the size
  std::string top_ok = "+OK";  // the first line of a TOP answer
  // Serve clears this flag and hold_noop in its own copy when it comes to them, so each one holds
  // a single answer per server.
  bool hold_retr = false;      // a RETR answer stops in its middle until Release
  bool hold_noop = false;      // the first NOOP answer waits until Release
};

// A POP3 server holding the messages a test gives it (as their text, without the dot rule applied).
class FakePopServer {
 public:
  // Port 0 lets the system choose a free port, which Port() then reports. The listener is open
  // once the constructor returns, so a client may connect before the thread gets to Accept.
  FakePopServer(const std::string& address, std::vector<std::string> messages, PopScript script = {})
      : listener_(Socket::ListenTcp(address, 0)),
        messages_(std::move(messages)),
        script_(std::move(script)),
        thread_([this] { Serve(); }) {}
  // The thread may be waiting in two places: in Hold on the condition variable, or on the socket.
  // The flag with notify_all ends the first wait and stop_ ends the second; join needs both, or it
  // could block.
  ~FakePopServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    stop_.Signal();
    thread_.join();
  }
  std::uint16_t Port() const { return listener_.LocalPort(); }

  // True once the server waits at a hold of its script.
  bool WaitHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kWait, [this] { return held_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Returns a copy made under the lock, since the server thread may add commands at the same time.
  std::vector<std::string> Commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }

 private:
  // Waits without a time limit until Release or the destructor. Clearing released_ makes the next
  // hold wait for a Release of its own, while a Release given ahead of a hold lets that hold pass
  // at once.
  void Hold() {
    std::unique_lock lock(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_ || stopping_; });
    held_ = false;
    released_ = false;
  }
  // Applies the POP3 dot rule line by line: "a", CR LF, ".x" becomes "a", CR LF, "..x", CR LF. A
  // last line without a line end is given one, so the caller can add the closing dot line
  // directly.
  static std::string Stuffed(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      out += (line.rfind('.', 0) == 0 ? "." : "") + line + "\r\n";
      // Has to leave here: npos + 2 would wrap round to 1 and start the text over.
      if (end == std::string::npos) break;
      start = end + 2;
    }
    return out;
  }
  // Serves one connection and then ends, at QUIT, when no further line comes, or when the
  // destructor signals stop_. Each test that needs a fresh session therefore makes a new server.
  void Serve() {
    if (listener_.WaitReadable(kWait, &stop_) != WaitResult::Ready) return;
    Socket peer = listener_.Accept();
    peer.SendAll("+OK fake POP3 ready\r\n");
    std::string line;
    while (peer.ReadLine(line, 1 << 16, kWait, &stop_)) {
      {
        std::lock_guard lock(mutex_);
        // Recorded before the answer goes out, so a test that has read the answer to a command
        // finds that command in the list.
        commands_.push_back(line);
      }
      const std::string upper = UpperAscii(line);
      const std::size_t space = upper.find(' ');
      // Takes the first number after the command: "TOP 1 10" gives 1, since strtoul stops at the
      // space. "STAT" and "USER retro" give 0.
      const std::size_t n =
          space == std::string::npos ? 0 : std::strtoul(upper.c_str() + space + 1, nullptr, 10);
      // Message numbers start at 1. With 0 excluded here, the index n - 1 in the branches below
      // stays within the vector.
      const bool known = n >= 1 && n <= messages_.size();
      if (upper.rfind("LIST ", 0) == 0 && known) {
        peer.SendAll(script_.list_size
                         ? "+OK " + std::to_string(n) + " " + std::to_string(messages_[n - 1].size()) + "\r\n"
                         : "+OK " + std::to_string(n) + "\r\n");
      } else if (upper.rfind("TOP ", 0) == 0 && known) {
        const std::string& text = messages_[n - 1];
        const std::size_t head_end = text.find("\r\n\r\n");
        // Cutting at head_end + 2 keeps the line end of the last header line; the CR LF added
        // after it makes the empty line, and the dot ends the answer. No body lines are sent,
        // whatever count TOP asks for, and a text without an empty line goes out whole.
        peer.SendAll(script_.top_ok + "\r\n" +
                     Stuffed(text.substr(0, head_end == std::string::npos ? text.size() : head_end + 2)) +
                     "\r\n.\r\n");
      } else if (upper.rfind("RETR ", 0) == 0 && known) {
        const std::string answer = "+OK message follows\r\n" + Stuffed(messages_[n - 1]) + ".\r\n";
        if (script_.hold_retr) {
          script_.hold_retr = false;
          // Half of the answer goes out before the hold, so the router is in the middle of
          // receiving the message while the test looks at the client's side.
          peer.SendAll(answer.substr(0, answer.size() / 2));
          Hold();
          peer.SendAll(answer.substr(answer.size() / 2));
        } else {
          peer.SendAll(answer);
        }
      } else if (upper == "NOOP") {
        if (script_.hold_noop) {
          script_.hold_noop = false;
          Hold();
        }
        peer.SendAll("+OK\r\n");
      } else if (upper == "CAPA") {
        // Offers STLS and PIPELINING so that the tests can see the router take them out.
        peer.SendAll("+OK Capability list follows\r\nTOP\r\nSTLS\r\nPIPELINING\r\nUIDL\r\n.\r\n");
      } else if (upper == "STAT") {
        // The size is given as 0 whatever the messages hold, which is why the tests expect answers
        // such as "+OK 1 0".
        peer.SendAll("+OK " + std::to_string(messages_.size()) + " 0\r\n");
      } else if (upper == "QUIT") {
        peer.SendAll("+OK bye\r\n");
        return;
      } else if (upper.rfind("LIST", 0) == 0 || upper.rfind("TOP", 0) == 0 || upper.rfind("RETR", 0) == 0) {
        // Known numbers were dealt with above, so an unknown number, or one of these commands
        // without a number, ends up here.
        peer.SendAll("-ERR no such message\r\n");
      } else {
        peer.SendAll("+OK\r\n");
      }
    }
  }

  Socket listener_;
  std::vector<std::string> messages_;
  PopScript script_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
  bool stopping_ = false;
  std::vector<std::string> commands_;
  WakeEvent stop_;
  std::thread thread_;
};

// The transfer window's progress lines as a person would see them.
class RecordingViews : public IProgressViewFactory {
 public:
  std::unique_ptr<ICryptoProgressView> CreateCryptoView() override { return std::make_unique<NoCrypto>(); }
  // Each view keeps a reference to this factory, which therefore has to outlive every router that
  // was given it.
  std::unique_ptr<ICommProgressView> CreateCommView() override { return std::make_unique<Comm>(*this); }
  // Hands over the lines recorded so far and leaves the list empty, so the next call returns newer
  // lines alone.
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(progress_, {});
  }

 private:
  struct NoCrypto : ICryptoProgressView {
    void SetCaption(std::string_view) override {}
    void SetCompression(bool, std::string_view, int) override {}
    void SetEncryption(bool, std::string_view, int) override {}
    void Show() override {}
  };
  struct Comm : ICommProgressView {
    explicit Comm(RecordingViews& views) : views_(views) {}
    void SetProgress(std::string_view label, int percent) override {
      std::lock_guard lock(views_.mutex_);
      // Recorded as "[label] percent": a transfer of unknown size gives "[Size Unknown] -1", and
      // one with an empty label begins with "[] ".
      views_.progress_.push_back("[" + std::string(label) + "] " + std::to_string(percent));
    }
    void SetElapsed(std::string_view) override {}
    void Show() override {}
    RecordingViews& views_;
  };
  std::mutex mutex_;
  std::vector<std::string> progress_;
};

// A router that holds less than the proxy does, so that a test message can be too large for it.
class SmallCapturePOPRouter : public TPOPRouter {
 public:
  SmallCapturePOPRouter(Socket accepted, TRouterHost host, std::size_t cap)
      : TPOPRouter(std::move(accepted), std::move(host)), cap_(cap) {}

 protected:
  void SessionStarted() override {
    // A cap of 0 means that the router's usual limit stays. cap_ is set in the constructor, before
    // Start, so its value is ready when the session begins.
    if (cap_ != 0) server_capture_.SetCap(cap_);
  }

 private:
  std::size_t cap_;
};

class POPRouterTest : public IncomingTestBed {
 protected:
  // The test acts as both mail client and proxy: it connects to the listener, accepts that
  // connection itself and gives it to a router mapped to the fake server. A failed ASSERT in here
  // leaves this function but not the calling test.
  void OpenPop(FakePopServer& pop, IProgressViewFactory* views = nullptr, std::size_t capture_cap = 0) {
    MapTo(address + ":" + std::to_string(pop.Port()));
    client = Socket::ConnectTcp(address, listener.LocalPort(), kWait);
    ASSERT_EQ(listener.WaitReadable(kWait), WaitResult::Ready);
    TRouterHost host = Host();
    host.Views = views;
    router_pop = std::make_unique<SmallCapturePOPRouter>(listener.Accept(), host, capture_cap);
    router_pop->SetLocal(address, ListenPort());
    router_pop->SetSessionRecord(TSessionRecord("TWService", ""));
    router_pop->SetSeed(std::vector<std::uint8_t>(100, 0x19));
    // The router's address, session record and seed are all set before this call, as the session
    // runs from here on.
    router_pop->Start();
    // Takes the greeting off the stream, so that the next line a test reads is the answer to its
    // own first command.
    ASSERT_EQ(Line(client), "+OK fake POP3 ready");
  }
  // The RETR answer up to its "." line, line ends kept as CR LF.
  std::string Retrieve(int n) {
    // The result begins with the status line and keeps dot-stuffing, so tests compare it with
    // DataOf of the message. It suits answers that end in a dot line; a one-line -ERR has to be
    // read with Line.
    client.SendAll("RETR " + std::to_string(n) + "\r\n");
    std::string all;
    for (std::string line = Line(client); line != "." && line != "<none>"; line = Line(client))
      all += line + "\r\n";
    return all;
  }
  // For commands with a one-line answer; the rest of a longer answer would stay in the stream and
  // be taken for the next reply.
  std::string Say(const std::string& command) {
    client.SendAll(command + "\r\n");
    return Line(client);
  }
  void TearDown() override {
    // The router goes before the base class clears away the bed it was started in.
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
  // The stored line is ".x"; the router adds the extra dot again when it sends the rebuilt
  // message.
  EXPECT_NE(message.find("\r\n..x\r\n"), std::string::npos) << "a line with a dot leaves dot-stuffed";
  EXPECT_NE(message.find("File Signature."), std::string::npos) << "the report attachment";
  EXPECT_EQ(message.find("Message.QOR"), std::string::npos);
  EXPECT_EQ(Say("QUIT"), "+OK bye");
}

TEST_F(POPRouterTest, PlainMailArrivesWithoutItsKeyLines) {
  const std::string plain = "KELD-QOR-PKYN: Carol/0badc0de\r\nKELD-QOR-VERS: 3.1\r\n" + kBody;
  // The second message names the envelope in its body and not in its header, and has to pass as
  // plain mail.
  FakePopServer pop(address, {plain, "Subject: second\r\n\r\nQOR-ENVELOPE in the body only\r\n"});
  OpenPop(pop);
  const std::string message = Retrieve(1);
  EXPECT_EQ(message.find("KELD-QOR"), std::string::npos) << message;
  // The status line is the fake server's own, unlike the bare "+OK " that precedes a decrypted
  // message. The stored ".x" arrives as "..x" under the dot rule.
  EXPECT_EQ(message, "+OK message follows\r\n" + kBody.substr(0, kBody.find("\r\n\r\n") + 4) +
                         "marker-77aa\r\n..x\r\nend\r\n");
  EXPECT_EQ(Retrieve(2), "+OK message follows\r\nSubject: second\r\n\r\nQOR-ENVELOPE in the body only\r\n");
  // Two messages exist, so 9 is refused. The refusal is one line with no closing dot, hence Line
  // and not Retrieve.
  client.SendAll("RETR 9\r\n");
  EXPECT_EQ(Line(client), "-ERR no such message");
  EXPECT_EQ(Say("PASS secretRETRword"), "+OK") << "only RETR itself is the router's";
}

TEST_F(POPRouterTest, HeaderLinesLongerThanTheLineBufferPassWhole) {
  // Longer than two line buffers: it reaches the router in three pieces.
  const std::string long_line = "X-Long: " + std::string(40000, 'a');
  // At 20015 characters it is longer than one line buffer as well, so the pieces after the first,
  // which no longer begin with the key line's name, must be withheld too.
  const std::string key_line = "KELD-QOR-PKYN: " + std::string(20000, 'b');
  const std::string kept = long_line + "\r\n" + kBody;
  FakePopServer pop(address, {long_line + "\r\n" + key_line + "\r\n" + kBody});
  OpenPop(pop);
  const std::string message = Retrieve(1);
  EXPECT_EQ(message, "+OK message follows\r\n" + DataOf(kept))
      << "byte for byte, the key line withheld whole";
  EXPECT_EQ(Say("QUIT"), "+OK bye");
}

TEST_F(POPRouterTest, EnvelopesLeftEncryptedPassAsStored) {
  const std::string envelope = MakeEnvelope();
  struct Case {
    const char* name;
    int enc_type;
    std::string message;
  };
  // The second message already carries the NOKELDPROCESS line that the router puts into mail it
  // has decrypted, which tells it to leave the message alone.
  for (const Case& c : {Case{"the user leaves all mail encrypted", 1, envelope},
                        Case{"a proxy has seen it before", 0,
                             "Received: NOKELDPROCESS Routed via TesserMail at somewhere\r\n" + envelope}}) {
    SCOPED_TRACE(c.name);
    // Set before OpenPop, so that the session starts with this case's value.
    Users().WriteInteger("alice", "ENCTYPE", c.enc_type);
    FakePopServer pop(address, {c.message});
    OpenPop(pop);
    EXPECT_EQ(Retrieve(1), "+OK message follows\r\n" + DataOf(c.message));
    EXPECT_EQ(Say("QUIT"), "+OK bye");
    // Ends this session while its fake server still exists; the next round makes a new pair.
    router_pop.reset();
  }
}

TEST_F(POPRouterTest, TheClientIsHeldUntilTheServerAnsweredTheLastNoop) {
  const std::string envelope = MakeEnvelope();
  FakePopServer pop(address, {envelope}, PopScript{.hold_retr = true, .hold_noop = true});
  OpenPop(pop);
  client.SendAll("RETR 1\r\n");
  ASSERT_TRUE(pop.WaitHeld());
  // The server is stopped halfway through its answer, and its status line reads "+OK message
  // follows", so the bare "+OK " must come from the router.
  EXPECT_EQ(Line(client), "+OK ") << "at once, before the message came";
  pop.Release();
  ASSERT_TRUE(pop.WaitHeld()) << "the last NOOP";
  // The whole rebuilt message comes, up to kBody's last line; its end waits for the answer. A terminator
  // sent too early would follow that line at once: what comes within a moment after it is read too.
  std::string message;
  char bytes[65536];
  // Collects raw bytes, because a line reader would wait for a complete line. It stops when the
  // condition no longer holds, when nothing comes within the wait, or when the connection closes.
  const auto read_while = [&](auto more, std::chrono::milliseconds wait) {
    while (more() && client.WaitReadable(wait) == WaitResult::Ready) {
      const std::ptrdiff_t got = client.Receive(bytes, sizeof bytes);
      if (got <= 0) break;
      message.append(bytes, static_cast<std::size_t>(got));
    }
  };
  read_while([&] { return message.find("\r\nend\r\n") == std::string::npos; }, kWait);
  read_while([] { return true; }, std::chrono::milliseconds(300));
  EXPECT_EQ(message.rfind("Received: Decryption ProgressDone\r\n", 0), 0u) << message.substr(0, 200);
  EXPECT_NE(message.find("Successfully Authenticated Digital Signature of the sender (" +
                         std::string(kSender) + ") "),
            std::string::npos);
  // The closing dot line must still be missing: the client may send its next command once it has
  // seen it, and the server's NOOP answer could then be taken for the reply.
  EXPECT_EQ(message.find("\r\n.\r\n"), std::string::npos);
  pop.Release();
  EXPECT_EQ(Line(client), ".");
  EXPECT_EQ(Say("STAT"), "+OK 1 0") << "the next reply is the client's own";
  // The exact list shows the order of one retrieval: size, head, message, last NOOP. The client's
  // STAT comes after all of them.
  EXPECT_EQ(pop.Commands(), (std::vector<std::string>{"LIST 1", "TOP 1 10", "RETR 1", "NOOP", "STAT"}));
}

TEST_F(POPRouterTest, TheTransferShowsItsSizeOrThatItHasNone) {
  const std::string envelope = MakeEnvelope();
  struct Case {
    const char* name;
    bool list_size;
    std::string top_ok;
    std::string label;
  };
  for (const Case& c :
       {Case{"LIST tells it", true, "+OK", "[] "}, Case{"TOP tells it", false, "+OK 9000 octets", "[] "},
        Case{"none tells it", false, "+OK", "[Size Unknown] -1"}}) {
    SCOPED_TRACE(c.name);
    RecordingViews views;
    FakePopServer pop(address, {envelope},
                      PopScript{.list_size = c.list_size, .top_ok = c.top_ok, .hold_retr = true});
    OpenPop(pop, &views);
    client.SendAll("RETR 1\r\n");
    ASSERT_TRUE(pop.WaitHeld());
    EXPECT_EQ(Line(client), "+OK ");
    // The first half of the message has come and the server is held, so the transfer is still open
    // when its progress is recorded.
    main.Call([&] { router_pop->UpdateProgressForms(); });
    const std::vector<std::string> progress = views.Take();
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].rfind(c.label, 0), 0u) << progress[0];
    pop.Release();
    // Reads the rest of the message up to its dot line, so that the next reply read is the one to
    // QUIT.
    for (std::string line = Line(client); line != "." && line != "<none>";) line = Line(client);
    EXPECT_EQ(Say("QUIT"), "+OK bye");
    main.Call([&] { router_pop->UpdateProgressForms(); });
    // The router holds a pointer to views, which ends with this round, so the router has to go
    // first.
    router_pop.reset();
  }
}

TEST_F(POPRouterTest, BothSidesAreKeptAliveWhileTheEngineWorks) {
  const std::string envelope = MakeEnvelope();
  FakePopServer pop(address, {envelope}, PopScript{.hold_retr = true});
  OpenPop(pop);
  client.SendAll("RETR 1\r\n");
  ASSERT_TRUE(pop.WaitHeld());
  EXPECT_EQ(Line(client), "+OK ");
  // The engine is held on its key tables until the keep-alives were seen.
  std::vector<std::unique_ptr<SQLiteDatabase>> locks;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
    if (UpperAscii(entry.path().extension().string()) == ".DAT") {
      locks.push_back(std::make_unique<SQLiteDatabase>(entry.path().string(), SQLiteOpenMode::ReadWrite));
      locks.back()->Execute("BEGIN EXCLUSIVE");
    }
  ASSERT_FALSE(locks.empty());
  // The tables were locked while the server still held back half of the message, so the engine
  // meets the locks as soon as it has the whole envelope.
  pop.Release();
  EXPECT_EQ(ReadBytes(client, 29), "Received: Decryption Progress");
  const auto tick = [&] { main.Call([&] { router_pop->HoldTick(); }); };
  const auto arrived = [&](std::chrono::milliseconds wait) {
    return client.WaitReadable(wait) == WaitResult::Ready;
  };
  int ticks = 0;
  for (; ticks < 100 && !arrived(std::chrono::milliseconds(20)); ++ticks) tick();
  ASSERT_EQ(ReadBytes(client, 1), "x");
  // No x may come before a full period of 16 ticks has passed.
  EXPECT_GE(ticks, 16);
  for (int i = 0; i < 15; ++i) tick();
  EXPECT_FALSE(arrived(std::chrono::milliseconds(200))) << "one x every 16 ticks";
  tick();
  EXPECT_EQ(ReadBytes(client, 1), "x");
  // 26 ticks are one full period of the server's keep-alive, so at least one NOOP falls due. They
  // also bring another x, at the 16th tick, so the text read next does not begin with Done and is
  // searched as a whole.
  for (int i = 0; i < 26; ++i) tick();
  locks.clear();
  std::string rest;
  for (std::string line = Line(client); line != "." && line != "<none>"; line = Line(client))
    rest += line + "\r\n";
  EXPECT_NE(rest.find("Successfully Authenticated Digital Signature"), std::string::npos)
      << rest.substr(0, 300);
  EXPECT_EQ(Say("STAT"), "+OK 1 0") << "keep-alive answers never reach the client";
  const auto commands = pop.Commands();
  EXPECT_GE(std::count(commands.begin(), commands.end(), "NOOP"), 2) << "a keep-alive NOOP and the last one";
}

TEST_F(POPRouterTest, PipelinedCommandsAreAnsweredInOrder) {
  const std::string envelope = MakeEnvelope();
  FakePopServer pop(address, {envelope, kBody});
  OpenPop(pop);
  EXPECT_EQ(Say("USER retro"), "+OK") << "only RETR itself is the router's";
  // The same envelope is asked for before and after a plain message, which shows that nothing left
  // from one retrieval changes the next.
  client.SendAll("RETR 1\r\nRETR 2\r\nRETR 1\r\nSTAT\r\n");
  std::string first;
  for (std::string line = Line(client); line != "." && line != "<none>"; line = Line(client))
    first += line + "\r\n";
  EXPECT_EQ(first.rfind("+OK \r\nReceived: Decryption ProgressDone\r\n", 0), 0u) << first.substr(0, 200);
  EXPECT_NE(first.find("File Signature.qo1"), std::string::npos);
  std::string second;
  for (std::string line = Line(client); line != "." && line != "<none>"; line = Line(client))
    second += line + "\r\n";
  EXPECT_EQ(second, "+OK message follows\r\n" + DataOf(kBody));
  std::string third;
  for (std::string line = Line(client); line != "." && line != "<none>"; line = Line(client))
    third += line + "\r\n";
  EXPECT_NE(third.find("File Signature.qo1"), std::string::npos) << third.substr(0, 200);
  EXPECT_EQ(Line(client), "+OK 2 0");
}

TEST_F(POPRouterTest, AnEnvelopeTooLargeToHoldArrivesWholeAndUndecrypted) {
  const std::string envelope = MakeEnvelope();
  FakePopServer pop(address, {envelope});
  // With room for half of the envelope, the router runs out of space before the message is
  // complete.
  OpenPop(pop, nullptr, envelope.size() / 2);
  // The router had already sent its own "+OK " when the message proved too large, so that status
  // stays and the envelope follows as stored, in its dot-stuffed form.
  EXPECT_EQ(Retrieve(1), "+OK \r\n" + DataOf(envelope));
  EXPECT_EQ(Say("STAT"), "+OK 1 0");
}

TEST_F(POPRouterTest, TlsAndPipeliningAreNeitherOfferedNorTaken) {
  FakePopServer pop(address, {kBody});
  OpenPop(pop);
  client.SendAll("CAPA\r\n");
  std::vector<std::string> capabilities;
  for (std::string line = Line(client); line != "." && line != "<none>"; line = Line(client))
    capabilities.push_back(line);
  // The whole list is compared, so the lines that remain must also keep the server's order.
  EXPECT_EQ(capabilities, (std::vector<std::string>{"+OK Capability list follows", "TOP", "UIDL"}));
  EXPECT_EQ(Say("STLS"), "-ERR TLS not available");
  EXPECT_EQ(Say("STAT"), "+OK 1 0");
  // STLS is missing from what the server received: the router refused it without passing it on.
  EXPECT_EQ(pop.Commands(), (std::vector<std::string>{"CAPA", "STAT"}));
}

}  // namespace
}  // namespace tesser::testing
