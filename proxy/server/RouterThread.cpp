/*
 * Runs one proxied mail session on its own thread, from the access check to the closing of both
 * sockets. Execute builds the engine, reads the settings and reaches the server; Loop then polls
 * both sockets and hands what arrives to the handler for that side's mode. The Read functions wait
 * for the server themselves while the loop stands still. A stop travels through quit_ and wake_,
 * and a close noticed while the engine works ends the routing in EndCritical. hold_mutex_ covers
 * replacing and closing a socket, progress_mutex_ the progress state.
 */
#include "proxy/server/RouterThread.h"

#include <poll.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>

#include "platform/DateTime.h"
#include "proxy/SuiteSettings.h"
#include "proxy/server/AccessList.h"

namespace tesser {
namespace {

// A port written in the settings; 0 when it is none.
std::uint16_t ParsePort(const std::string& text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits in range: "110" gives 110, "110x" leaves end before the x and
  // gives 0, and "70000" fits the unsigned but not a port, so it gives 0 too.
  if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return 0;
  return static_cast<std::uint16_t>(value);
}

// The port a protocol's server listens on when a forward line names none; "" for another protocol (the
// local port is taken then).
std::string DefaultServerPort(const std::string& protocol) {
  if (protocol == "SMTP") return "25";
  if (protocol == "POP3") return "110";
  if (protocol == "IMAP") return "143";
  return "";
}

constexpr char kUnreachableRemedy[] =
    "Check that the server this route forwards to in WS.INI [OUTMAPSERVER] is the right one, that it runs "
    "and that this machine can reach it";

}  // namespace

// Shared by all routers and atomic, so routers created on different threads still get different
// identifiers; the first is 1.
std::atomic<std::uint32_t> TRouterThread::next_id_{1};

TRouterThread::TRouterThread(Socket accepted, TRouterHost host, std::string protocol)
    : id_(next_id_.fetch_add(1)),
      host_(std::move(host)),
      protocol_(std::move(protocol)),
      log_(id_, protocol_, 0),
      client_(std::move(accepted)) {
  // The peer's address is taken now and kept, because the access check and the logs use it after
  // the connection may have gone.
  client_open_ = client_.Valid();
  if (client_open_) peer_address_ = client_.PeerAddress();
}

void TRouterThread::JoinThread() {
  if (!thread_.joinable()) return;
  // The loop polls without a time-out, so join would hang unless the stop wakes it first. A second
  // call finds the thread no longer joinable and returns, which lets a derived destructor and this
  // class both call it.
  StopRouting();
  thread_.join();
}

TRouterThread::~TRouterThread() {
  JoinThread();
  WriteRouterLog(2, "Start Destroy");
  // Execute closes both sides on its way out, so a socket is still open here when the thread was
  // never started.
  if (client_.Valid() || server_.Valid()) {
    WriteRouterLog(3, "START Destroy Socket");
    CloseSide(TSide::Client);
    CloseSide(TSide::Server);
    WriteRouterLog(3, "END Destroy Socket");
  }
  // The progress windows belong to the main thread and must be released there; the call refers to
  // this router, so it has to finish before the destructor does.
  host_.MainThread->Synchronize([this] { FreeProgressForms(); });
  WriteRouterLog(2, "End Destroy");
}

void TRouterThread::SetLocal(std::string address, std::string port) {
  local_address_ = std::move(address);
  local_port_ = std::move(port);
}

// The new thread reads the addresses, session record and seed without a lock, so they must be set
// before this call.
void TRouterThread::Start() { thread_ = std::thread([this] { Run(); }); }

std::string TRouterThread::IdText() const {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", id_);
  return text;
}

void TRouterThread::Run() {
  Execute();
  finished_ = true;
  if (host_.OnTerminated) {
    // The posted call carries copies of the identifier and the callback, never this, since it may
    // run after the router is destroyed.
    const std::uint32_t id = id_;
    auto terminated = host_.OnTerminated;
    host_.MainThread->Post([terminated, id] { terminated(id); });
  }
}

void TRouterThread::Execute() {
  try {
    TEngineServices services = host_.EngineServices;
    engine_ui_ = std::make_unique<MainThreadEngineUi>(*host_.MainThread,
                                                      host_.MainUi ? *host_.MainUi : HeadlessEngineUi());
    // The engine gets the marshaller in place of the host's Ui. engine_ui_ is declared before
    // engine_, so it is destroyed after the engine that points to it.
    services.Ui = engine_ui_.get();
    engine_ = std::make_unique<TTesserCrypto>(services);
    engine_->OnProgress = [this](TTesserCrypto& engine) { EngineProgress(engine); };
    envelopes_ = std::make_unique<TEnvelopeSet>(*engine_);
    log_.SetLevel(TSuiteSettings(IniFile(engine_->SettingsFile)).DebugLevel(0));
    {
      std::lock_guard lock(progress_mutex_);
      progress_.show = engine_->ShowProgress;
    }
    if (!seed_.empty()) engine_->SetSeed(seed_);
    WriteRouterLog(2, "START Execute");

    const IniFile settings(engine_->SettingsFile);
    if (!EngineReady()) {
      CloseSide(TSide::Client);
    } else if (!CheckRouterAccess(settings, peer_address_, local_address_)) {
      // Refused before the settings are read and the server is contacted, so a peer that is not
      // allowed causes no outgoing connection.
      WriteRouterLog(1, "<EXE: Access Not Allowed from IP Address (" + peer_address_ + ")");
      SendToClient(error_prefix_ + " Access Not Allowed from IP Address (" + peer_address_ + ")");
      CloseSide(TSide::Client);
    } else {
      ReadSettings();
      // Delivery by DNS needs no forward server; otherwise both host and port must be known.
      if ((!forward_.Host.empty() && !forward_.Port.empty()) || dns_delivery_) {
        bool started = true;
        if (dns_delivery_) {
          SendToClient(dns_banner_);
          greeting_sent_ = true;
        } else {
          try {
            const std::uint16_t port = ParsePort(forward_.Port);
            // A bad port raises the same error type as a failed connection, so both get the one
            // report and reply below.
            if (port == 0) throw ESocketError("no port " + forward_.Port);
            // The connection is made into a local socket without the lock, because it can take as
            // long as the reply time-out and the main thread's pulse would wait on hold_mutex_ all
            // that time. Only the move into server_ is locked.
            Socket server = Socket::ConnectTcp(forward_.Host, port, timeouts_.Reply, &wake_);
            std::lock_guard lock(hold_mutex_);
            server_ = std::move(server);
            server_open_ = true;
          } catch (const std::exception& e) {
            WriteRouterLog(1, "<EXE: Server Unavailable (" + forward_.Host + ":" + forward_.Port + ")");
            WriteErrorLog("The TesserMail route " + local_address_ + ":" + local_port_ + " to " +
                              forward_.Host + ":" + forward_.Port + " ([OUTMAPSERVER] " + forward_.Key +
                              ") can not reach its server: " + e.what(),
                          kUnreachableRemedy);
            SendToClient((unavailable_prefix_.empty() ? error_prefix_ : unavailable_prefix_) +
                         " Server Unavailable :" + forward_.Host + " port " + forward_.Port + ")");
            CloseSide(TSide::Client);
            started = false;
          }
        }
        if (started) {
          WriteRouterLog(0, "EXE: ------SESSION STARTED FROM " + local_address_ + ":" + local_port_ + " TO " +
                                forward_.Host + ":" + forward_.Port);
          SessionStarted();
          Loop();
          if (ended_idle_.load()) WriteRouterLog(1, "<EXE: Session idle too long, closed");
        }
      } else {
        WriteRouterLog(1, "<EXE: NO Forwarding Data (" + forward_.Host + ":" + forward_.Port + ")");
        SendToClient(error_prefix_ + " NO Forwarding Data (" + forward_.Host + ":" + forward_.Port + ")");
        CloseSide(TSide::Client);
      }
    }
  } catch (const std::exception& e) {
    WriteRouterLog(1, "EXE: *Exception on connection " + peer_address_ + " to " + local_address_ + ":" +
                          local_port_ + " message " + e.what());
  }
  // Reached after a normal end and after a caught exception alike, so an error costs this
  // connection only and leaves no socket open.
  CloseSide(TSide::Client);
  CloseSide(TSide::Server);
  WriteRouterLog(2, "End Execute");
}

void TRouterThread::ReadSettings() {
  const TSuiteSettings settings{IniFile(engine_->SettingsFile)};
  const IniFile& ini = settings.Ini();
  auth_text_attachment_ = settings.AuthTextAttachment(true);
  unload_keyword_ = settings.UnloadKeyword();
  dns_server1_ = settings.DnsServer1();
  dns_server2_ = settings.DnsServer2();
  dns_timeout_ = settings.DnsTimeout();
  dns_banner_ = settings.DnsBanner();
  timeouts_ = TReplyTimeouts::ForCommType(settings.CommType(5));
  smtp_gateway_ = settings.SmtpGateway();
  const std::string default_port = DefaultServerPort(protocol_);
  forward_ = FindForwardServer(ini, peer_address_, local_address_, local_port_, default_port);
  if (forward_.PortDefaulted)
    WriteRouterLog(0, "EXE: [OUTMAPSERVER] " + forward_.Key + " names no port; using " +
                          (default_port.empty() ? "the local port " : "the " + protocol_ + " port ") +
                          forward_.Port);
  // Without a matching forward line there is no key to look up, and send_type_ keeps its 0, which
  // also rules out delivery by DNS.
  if (!forward_.Key.empty()) {
    send_type_ = ini.ReadInteger("SendType", forward_.Key, 0);
    etrn_string_ = ini.ReadString("ETRNString", forward_.Key, "");
  }
  // Tests a single bit of the send type: 12 (8 + 4) has it set, 7 (4 + 2 + 1) has not.
  // smtp_gateway_ and send_type_ must both be read before this.
  dns_delivery_ = smtp_gateway_ && (send_type_ & 8) != 0;
}

// --- The loop ---------------------------------------------------------------------------------------

void TRouterThread::Loop() {
  // last_activity_ starts at 0, which would count as an enormous idle time, so the clock is set
  // before the loop first waits.
  MarkActivity();
  while (!quit_.load()) {
    // EndIfIdle ends a session only while this flag is set. PollOnce clears it as soon as it has
    // events to serve, so a long piece of work does not count as idle time.
    waiting_in_loop_ = true;
    const bool go_on = PollOnce(std::chrono::milliseconds(-1));
    waiting_in_loop_ = false;
    if (!go_on) break;
    // Bytes handed back to a line buffer (after a capture) wait for no socket event.
    if (client_mode_ == TDataMode::Lines && !server_lines_busy_) ProcessClientLines();
    if (server_mode_ == TDataMode::Lines) ProcessServerLines();
  }
}

bool TRouterThread::PollOnce(std::chrono::milliseconds timeout) {
  // poll skips negative descriptors, so a closed side keeps its place in the array as -1 and the
  // indexes below stay fixed: 0 wake-up, 1 client, 2 server.
  pollfd fds[3] = {{wake_.Fd(), POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
  if (client_open_) fds[1].fd = client_.Fd();
  if (server_open_) fds[2].fd = server_.Fd();
  if (!client_open_ && !server_open_) return false;
  const int ready = ::poll(fds, 3, static_cast<int>(timeout.count()));
  // An interrupting signal is no failure: the loop simply polls again.
  if (ready < 0) return errno == EINTR;
  if (fds[0].revents != 0) {
    wake_.Reset();
    if (quit_.load()) return false;
  }
  // What a side sent, and whatever serving it took, counts as activity once it is done.
  waiting_in_loop_ = false;
  if (fds[1].revents != 0 && client_open_) ServeClientData();
  // The flag is checked again because serving the client just before may have closed the server
  // side, which makes the event from poll stale.
  if (fds[2].revents != 0 && server_open_) ServeServerData();
  if (fds[1].revents != 0 || fds[2].revents != 0) MarkActivity();
  return !quit_.load();
}

void TRouterThread::MarkActivity() { last_activity_ = Now(); }

bool TRouterThread::EndIfIdle(std::chrono::seconds idle_limit) {
  if (!waiting_in_loop_.load() || quit_.load()) return false;
  // TDateTime counts in days, so the difference times 86400 gives seconds: 0.125 days are 10800
  // seconds, which ends the session under a limit of 3600.
  const double idle_seconds = (Now() - last_activity_.load()) * 86400.0;
  if (idle_seconds < static_cast<double>(idle_limit.count())) return false;
  // Set before the stop, so that the router thread finds it when its loop ends and logs the
  // reason.
  ended_idle_ = true;
  StopRouting();
  return true;
}

void TRouterThread::ServeClientData() {
  // ReceiveFrom raises this flag somewhere below the mode's handler. It is looked at only after
  // the handler returns, so bytes read before the close are dealt with first; client_open_ is
  // tested as well because the handler may have closed the side itself.
  client_eof_ = false;
  switch (client_mode_) {
    case TDataMode::Lines: ClientLineReceived(); break;
    case TDataMode::Raw: PumpClientToServer(); break;
    case TDataMode::Capture: CaptureClientData(); break;
  }
  if (client_eof_ && client_open_) ClientSessionClosed();
}

void TRouterThread::ServeServerData() {
  server_eof_ = false;
  switch (server_mode_) {
    case TDataMode::Lines: ServerLineReceived(); break;
    case TDataMode::Raw: PumpServerToClient(); break;
    case TDataMode::Capture: CaptureServerData(); break;
  }
  if (server_eof_ && server_open_) ServerSessionClosed();
}

std::string TRouterThread::ReadServerLine(std::chrono::seconds timeout) {
  std::string line;
  ReadServerLine(line, timeout);
  return line;
}

bool TRouterThread::ReadServerLine(std::string& line, std::chrono::seconds timeout) {
  line.clear();
  // Whatever the server is to answer must have reached it.
  if (!server_queue_.empty()) SendQueuedToServer({});
  // The deadline is fixed once for the whole line, so a server that sends it in small pieces
  // cannot stretch the wait.
  const auto deadline = WaitClock() + timeout;
  for (;;) {
    const std::string_view buffered = server_buffer_.View();
    const std::size_t end = buffered.find("\r\n");
    // A full buffer without CR LF could never grow to hold one, so its 16355 or more bytes are
    // returned as a line. Normally "+OK" CR LF gives end 3: three bytes are returned and five
    // dropped.
    if (end != std::string_view::npos || buffered.size() >= LineBufferSize - 1) {
      const std::size_t length = end != std::string_view::npos ? end : buffered.size();
      // buffered points into the line buffer, so the text is copied out before Drop changes it.
      line.assign(buffered.substr(0, length));
      server_buffer_.Drop(end != std::string_view::npos ? end + 2 : length);
      // The redactor is given the line whatever the debug level, since it follows login exchanges
      // from the lines it sees.
      WriteRouterLog(3, redactor_.ServerLine(line).insert(0, "< SERVER:"));
      return true;
    }
    if (!WaitForServerBytes(deadline)) return false;
  }
}

bool TRouterThread::ServerLineBuffered() const {
  const std::string_view buffered = server_buffer_.View();
  return buffered.find("\r\n") != std::string_view::npos || buffered.size() >= LineBufferSize - 1;
}

std::size_t TRouterThread::ReadServerBytes(char* into, std::size_t count, std::chrono::seconds timeout) {
  if (!server_queue_.empty()) SendQueuedToServer({});
  const auto deadline = WaitClock() + timeout;
  while (count > 0) {
    const std::string_view buffered = server_buffer_.View();
    if (!buffered.empty()) {
      // Returns what is held at once instead of waiting for the full count: asked for 4096 with
      // 100 bytes buffered, it gives 100, and a caller that needs more calls again.
      const std::size_t take = std::min(count, buffered.size());
      std::copy_n(buffered.data(), take, into);
      server_buffer_.Drop(take);
      return take;
    }
    if (!WaitForServerBytes(deadline)) return 0;
  }
  return 0;
}

std::chrono::steady_clock::time_point TRouterThread::WaitClock() const {
  return host_.Clock ? host_.Clock() : std::chrono::steady_clock::now();
}

bool TRouterThread::WaitForServerBytes(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (!server_open_ || quit_.load()) return false;
    // Computed anew each round, so wake-ups, interruptions and client traffic use up the same
    // time. The cast drops fractions, so less than one millisecond left counts as expired.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - WaitClock());
    if (left.count() <= 0) return false;
    if (host_.Clock) left = std::min(left, ClockCheck);
    // The client starts out as -1 and is polled only while its buffer has room. With a full buffer
    // its unread bytes would make poll return at once every time, and the wait would spin.
    pollfd fds[3] = {{wake_.Fd(), POLLIN, 0}, {server_.Fd(), POLLIN, 0}, {-1, POLLIN, 0}};
    // The client's bytes wait in its buffer while it has room; they are not dispatched here.
    if (client_open_ && client_buffer_.Size() < LineBufferSize - 1) fds[2].fd = client_.Fd();
    const int ready = ::poll(fds, 3, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    if (fds[0].revents != 0) {
      wake_.Reset();
      if (quit_.load()) return false;
    }
    bool server_grew = false;
    if (fds[1].revents != 0) {
      if (!ReceiveIntoBuffer(TSide::Server)) {
        ServerSessionClosed();
        return false;
      }
      server_grew = true;
    }
    // The client is served even when server bytes came in the same round. If it then turns out to
    // be gone and the router is not closing, the result is false although those bytes are
    // buffered.
    if (fds[2].revents != 0) {
      ServeClientDuringWait();
      // A router that is closing waits on: a client that left ended only the client side.
      if (!client_open_ && !closing_.load()) return false;
    }
    if (server_grew) return true;
  }
}

void TRouterThread::ServeClientDuringWait() {
  if (!ReceiveIntoBuffer(TSide::Client)) {
    ClientSessionClosed();
    return;
  }
  if (!closing_.load()) return;
  // The client was answered early and may say goodbye while the work goes on.
  while (client_open_) {
    // The view is taken afresh for each line because Drop changes the buffer. A partial line stays
    // until its CR LF comes.
    const std::string_view buffered = client_buffer_.View();
    const std::size_t end = buffered.find("\r\n");
    if (end == std::string_view::npos) return;
    // A line that is not answered here stays at the front, so it and those behind it reach the
    // loop later in their original order.
    if (!AnswerWhileClosing(std::string(buffered.substr(0, end)))) return;
    client_buffer_.Drop(end + 2);
  }
}

// --- Closing ----------------------------------------------------------------------------------------

void TRouterThread::ClientSessionClosed() {
  if (closing_.load()) {
    CloseSide(TSide::Client);
    return;
  }
  // Remembered for EndCritical: with the engine at work the session is not stopped here, the
  // engine is only asked to end.
  peer_closed_ = true;
  CloseSide(TSide::Client);
  CloseSide(TSide::Server);
  if (engine_busy_.load())
    engine_->RequestProgressClose();
  else
    StopRouting();
}

void TRouterThread::ConnectServer(const std::string& host, const std::string& port) {
  CloseSide(TSide::Server);
  const std::uint16_t number = ParsePort(port);
  if (number == 0) throw ESocketError("no port " + port);
  Socket server = Socket::ConnectTcp(host, number, timeouts_.Reply, &wake_);
  std::lock_guard lock(hold_mutex_);
  server_ = std::move(server);
  // What was received from or queued for the old server must not mix with the new session, and an
  // earlier failed send no longer counts.
  server_buffer_.Clear();
  server_queue_.clear();
  server_queue_failed_ = false;
  server_open_ = true;
}

void TRouterThread::ServerSessionClosed() {
  if (!server_close_ends_session_) {
    CloseSide(TSide::Server);
    return;
  }
  peer_closed_ = true;
  // What the server said last still reaches the client.
  if (server_mode_ == TDataMode::Lines && !server_buffer_.Empty()) FlushServerLine();
  CloseSide(TSide::Server);
  CloseSide(TSide::Client);
  if (engine_busy_.load())
    engine_->RequestProgressClose();
  else
    StopRouting();
}

void TRouterThread::NoticePeerCloses() {
  // A closing router also reads what its client says meanwhile.
  const bool closing = closing_.load();
  // POLLRDHUP reports that the peer has shut down its sending side without any data being read.
  // POLLHUP and POLLERR are reported unasked, and the zero time-out below makes this a glance, not
  // a wait.
  pollfd fds[2] = {{-1, static_cast<short>(closing ? POLLIN | POLLRDHUP : POLLRDHUP), 0}, {-1, POLLRDHUP, 0}};
  if (client_open_) fds[0].fd = client_.Fd();
  if (server_open_) fds[1].fd = server_.Fd();
  if (::poll(fds, 2, 0) <= 0) return;
  if (closing && fds[0].revents != 0)
    ServeClientDuringWait();
  else if (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR))
    ClientSessionClosed();
  if (fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) ServerSessionClosed();
}

void TRouterThread::BeginCritical() {
  // Forgets a close from before, so that EndCritical judges only what happened during this piece
  // of engine work.
  peer_closed_ = false;
  engine_busy_ = true;
}

bool TRouterThread::EndCritical() {
  // The last look comes while engine_busy_ is still set, so a close found here takes the same path
  // as one during the work, and the stop follows below. A closing router carries on without its
  // peer.
  NoticePeerCloses();
  engine_busy_ = false;
  if (peer_closed_.load() && !closing_.load()) {
    StopRouting();
    return true;
  }
  return false;
}

void TRouterThread::StopRouting() {
  {
    std::lock_guard lock(progress_mutex_);
    progress_.comm_done = true;
    progress_.engine.CloseRequest = 1;
  }
  // The engine's own record is written on the router's thread only; a stop from another thread
  // leaves its request in progress_ under the lock.
  if (engine_ && std::this_thread::get_id() == thread_.get_id()) engine_->Progress.CloseRequest = 1;
  // Called after the progress lock is released: the main thread needs that state to update the
  // windows, and waiting for it with the mutex held could block both threads.
  host_.MainThread->Synchronize([this] { UpdateProgressForms(); });
  // quit_ is set before the signal. PollOnce resets the event and then reads quit_, so in the
  // other order it could use up the signal, still see false and sleep again.
  quit_ = true;
  wake_.Signal();
}

// --- Sockets ----------------------------------------------------------------------------------------

std::ptrdiff_t TRouterThread::ReceiveFrom(TSide side, void* buffer, std::size_t count) {
  Socket& socket = side == TSide::Client ? client_ : server_;
  if (!(side == TSide::Client ? client_open_ : server_open_)) return 0;
  std::ptrdiff_t got = 0;
  try {
    got = socket.Receive(buffer, count);
  } catch (const std::exception& e) {
    WriteRouterLog(1, std::string(side == TSide::Client ? "<CLIENT " : "<SERVER ") + e.what());
    got = 0;
  }
  // A failed receive was turned into 0 above and so ends the side like an orderly close. A
  // negative result sets no flag.
  if (got == 0) (side == TSide::Client ? client_eof_ : server_eof_) = true;
  return got;
}

bool TRouterThread::SendTo(TSide side, std::string_view bytes) {
  Socket& socket = side == TSide::Client ? client_ : server_;
  if (!(side == TSide::Client ? client_open_ : server_open_)) return false;
  try {
    socket.SendAll(bytes, &wake_);
    return true;
  } catch (const std::exception& e) {
    WriteRouterLog(1, std::string(side == TSide::Client ? "<CLIENT " : "<SERVER ") + e.what());
    // A failed send is only reported; the side stays open, and the caller or a later receive deals
    // with it.
    return false;
  }
}

bool TRouterThread::SendToClient(std::string_view line) {
  // The router's own answer may end a login exchange too (a command it refuses itself).
  if (redactor_.InExchange()) redactor_.ServerLine(line);
  return SendTo(TSide::Client, std::string(line) + "\r\n");
}
bool TRouterThread::SendToServer(std::string_view line) {
  return SendQueuedToServer(std::string(line) + "\r\n");
}
bool TRouterThread::SendRawToClient(std::string_view bytes) { return SendTo(TSide::Client, bytes); }
bool TRouterThread::SendRawToServer(std::string_view bytes) { return SendQueuedToServer(bytes); }

void TRouterThread::QueueToServer(std::string_view line) {
  server_queue_ += line;
  server_queue_ += "\r\n";
}

bool TRouterThread::SendQueuedToServer(std::string_view more) {
  if (server_queue_.empty()) return SendTo(TSide::Server, more);
  // Earlier lines keep their place: with "A" CR LF queued and "B" CR LF passed in, both leave in
  // that order in one send.
  server_queue_ += more;
  const bool sent = SendTo(TSide::Server, server_queue_);
  // Cleared even after a failure, so the same lines are not sent again; the flag keeps the failure
  // known to a handler that only queued them.
  server_queue_.clear();
  if (!sent) server_queue_failed_ = true;
  return sent;
}

void TRouterThread::CloseSide(TSide side) {
  // Keeps the pulse from using a socket while it is being closed. The mutex is not recursive, so
  // no caller may already hold it.
  std::lock_guard lock(hold_mutex_);
  if (side == TSide::Client) {
    client_open_ = false;
    client_.Close();
  } else {
    server_open_ = false;
    server_.Close();
  }
}

// --- Logs and logon ---------------------------------------------------------------------------------

void TRouterThread::WriteRouterLog(int level, const std::string& text) { log_.WriteRouterLog(level, text); }

void TRouterThread::WriteErrorLog(const std::string& error, const std::string& remedy) {
  bool show = false;
  {
    std::lock_guard lock(progress_mutex_);
    show = progress_.show;
  }
  // The qualifier is needed because the member of the same name hides the free function. The lock
  // is already released, so writing the file does not hold up progress updates.
  tesser::WriteErrorLog(error, remedy, show);
}

bool TRouterThread::SyncLogOn() {
  bool result = false;
  // The call must have run before Synchronize returns, as it writes to a local variable by
  // reference.
  host_.MainThread->Synchronize([this, &result] { result = engine_->OpenSession(session_); });
  logged_on_ = result;
  // The logon may change whether progress is shown, so the guarded copy is refreshed from the
  // engine.
  std::lock_guard lock(progress_mutex_);
  progress_.show = engine_->ShowProgress;
  return result;
}

}  // namespace tesser
