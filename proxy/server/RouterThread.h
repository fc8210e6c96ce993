#pragma once
// TRouterThread: one proxied connection in its own thread. It owns the client side (the connection a
// mail program opened to one of the proxy's listeners) and the server side (its connection to the real
// mail server), relays the session byte for byte or line by line, hands the lines its protocol subclass
// intercepts to that subclass, captures message data into memory up to a terminator, keeps both sides
// alive with periodic texts while its engine works, checks the peer against the access lists, finds the
// forward server, and writes the debug and error logs.
//
// The thread runs a poll loop over both sockets and a wake-up event; StopRouting ends it from any thread.
// Its engine is its own; whatever the engine needs from a person runs on the main thread. The main
// thread's pulse calls HoldTick and UpdateProgressForms; the state they read is guarded here.
//
// RouterThreadLines.cpp holds the line engine, RouterThreadCapture.cpp raw relay and captures,
// RouterThreadProgress.cpp keep-alives and the progress windows.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/CryptoCom.h"
#include "engine/SessionRecord.h"
#include "platform/Socket.h"
#include "proxy/EnvelopeSet.h"
#include "proxy/ProgressViews.h"
#include "proxy/server/DBMemoryStream.h"
#include "proxy/server/ForwardMap.h"
#include "proxy/server/LogRedactor.h"
#include "proxy/server/MainThread.h"
#include "proxy/server/MainThreadEngineUi.h"
#include "proxy/server/ReplyTimeouts.h"
#include "proxy/server/RouterLog.h"

namespace tesser {

class TRouterThread;

// What the root server gives every router it starts.
struct TRouterHost {
  IMainThread* MainThread = nullptr;        // required
  IEngineUi* MainUi = nullptr;              // the main thread's person; none: the headless answers
  IProgressViewFactory* Views = nullptr;    // none: no progress windows (a headless proxy)
  std::function<void()> RequestProgramEnd;  // the remote unload line; none: ignored
  // Runs on the main thread once the router's loop has ended (RouterTerminated), with its Id(); the
  // router may be gone by then, so it is named, not handed over.
  std::function<void(std::uint32_t)> OnTerminated;
  TEngineServices EngineServices;  // Ui is replaced by the main-thread marshaller
  // The clock of the waits for a server's reply; none: the steady clock. A wait on a clock of its own
  // looks at it at least every ClockCheck, so a clock that jumps ends the wait at once.
  std::function<std::chrono::steady_clock::time_point()> Clock;
};

class TRouterThread {
 public:
  // The side a hook or a flush works on.
  enum class TSide { Client, Server };
  // What a side's incoming data goes to.
  enum class TDataMode { Lines, Raw, Capture };

  using TLineHandler = std::function<void(TRouterThread&, const std::string& upper, const std::string& line)>;
  using TCaptureHandler = std::function<void(TRouterThread&)>;
  using TCaptureProgress = std::function<void(TRouterThread&, std::int64_t captured)>;

  static constexpr std::size_t LineBufferSize = 16356;
  static constexpr std::size_t ClientPumpSize = 4097;
  static constexpr std::size_t ServerPumpSize = 4096;
  static constexpr std::size_t DefaultCaptureCap = std::size_t{128} << 20;
  static constexpr std::chrono::milliseconds HoldSendTimeout{50};
  static constexpr std::chrono::milliseconds ClockCheck{50};

  // Created suspended on the accepted connection (Create). protocol names the debug log ("B", "SMTP",
  // "POP3" or "IMAP").
  TRouterThread(Socket accepted, TRouterHost host, std::string protocol = "B");
  // Stops the loop when it still runs, joins the thread and releases the progress windows (Destroy).
  virtual ~TRouterThread();
  TRouterThread(const TRouterThread&) = delete;
  TRouterThread& operator=(const TRouterThread&) = delete;

  // --- Set by the root server before Start ---------------------------------------------------------
  void SetLocal(std::string address, std::string port);
  void SetSessionRecord(const TSessionRecord& record) { session_ = record; }
  // A private copy of the entropy handed over at accept.
  void SetSeed(std::span<const std::uint8_t> seed) { seed_.assign(seed.begin(), seed.end()); }
  // Starts the thread (Resume).
  void Start();

  std::uint32_t Id() const { return id_; }
  // The identifier as the root server's lists and the logs write it: 8 upper-case hex digits.
  std::string IdText() const;
  bool Finished() const { return finished_.load(); }

  // --- Called on the main thread by the pulse ------------------------------------------------------
  void HoldTick();
  // Ends the session when it has waited in its loop for idle_limit or longer since the last byte either
  // way (Now() is the clock). A router at work (its engine, a wait for a server's reply) is never idle.
  // True when it ended the session.
  bool EndIfIdle(std::chrono::seconds idle_limit);
  void UpdateProgressForms();
  void FreeProgressForms();

  // --- Closing (any thread) ------------------------------------------------------------------------
  // Communication done, close request, progress windows updated on the main thread, loop told to end.
  void StopRouting();
  void SetClosing() { closing_ = true; }
  bool IsClosing() const { return closing_.load(); }
  void BeginCritical();
  // True (and routing stopped) when a peer closed while the engine worked.
  bool EndCritical();

  // --- Keep-alives (router thread) -----------------------------------------------------------------
  // The text goes to that side every ticks + 1 ticks of the pulse until stopped.
  void StartHoldClient(int ticks, std::string text) { StartHold(hold_client_, ticks, std::move(text)); }
  void StartHoldServer(int ticks, std::string text) { StartHold(hold_server_, ticks, std::move(text)); }
  // No keep-alive of that side is in flight once these return.
  void StopHoldClient() { StopHold(hold_client_); }
  void StopHoldServer() { StopHold(hold_server_); }

  // --- For writers that hold the router (the rewrite's destination) ---------------------------------
  // The bytes as they are to a side; False when that side is gone.
  bool SendRaw(TSide side, std::string_view bytes) {
    return side == TSide::Server ? SendRawToServer(bytes) : SendTo(side, bytes);
  }

  // --- Logs ----------------------------------------------------------------------------------------
  void WriteRouterLog(int level, const std::string& text);
  // Opens the log afterwards when the engine shows progress and a display is there.
  void WriteErrorLog(const std::string& error, const std::string& remedy);

  const std::string& PeerAddress() const { return peer_address_; }
  const std::string& LocalAddress() const { return local_address_; }
  const std::string& LocalPort() const { return local_port_; }
  const TForwardServer& Forward() const { return forward_; }
  const TReplyTimeouts& Timeouts() const { return timeouts_; }

 protected:
  // --- For the protocol routers --------------------------------------------------------------------
  // Ends the loop and waits for the thread. A protocol router calls it first in its destructor, so the
  // thread never runs into a half-destroyed router.
  void JoinThread();
  // Once the engine exists and is seeded, before the access check: False ends the connection (the
  // protocol router has answered the client itself).
  virtual bool EngineReady() { return true; }
  // After the forward server is connected (or the DNS-mode greeting sent), before the loop.
  virtual void SessionStarted() {}
  // A whole client line that came while the router is closing and waits for its server or engine: True
  // when the protocol router answered it (it is then dropped), False to leave it and those after it for
  // the loop.
  virtual bool AnswerWhileClosing(const std::string& /*line*/) { return false; }
  // What the client hears when its data passes the capture's cap.
  virtual std::string OverflowReply() const { return error_prefix_ + " Message too large for TesserMail"; }

  // Logs on through the main thread with the service session record (SyncLogOn).
  bool SyncLogOn();

  // Sends a text with CR LF to a side; False when that side is gone. What is queued for the server goes
  // first, in the same send.
  bool SendToClient(std::string_view line);
  bool SendToServer(std::string_view line);
  bool SendRawToClient(std::string_view bytes);
  bool SendRawToServer(std::string_view bytes);
  // A line (CR LF added) for the server, sent with whatever else is queued once the lines of the client's
  // current read are done, or before anything else goes to the server or a server line is awaited: a
  // message relayed line by line then costs one send per read, not one per line.
  void QueueToServer(std::string_view line);
  // True once a send of queued lines failed (until the server side is connected anew).
  bool QueuedSendFailed() const { return server_queue_failed_; }
  // While True, lines the client's read passes on and lines the handler queues are not sent before each
  // handler runs, only at the end of the read (or before another send to the server). For a handler
  // that only queues what it forwards.
  bool batch_client_lines_ = false;

  // Reads one server line (without CR LF) within timeout while the loop stands still: the client's bytes
  // are only buffered, a quit or a closed side ends the wait. "" on time-out or close.
  std::string ReadServerLine(std::chrono::seconds timeout);
  // The same, telling an empty line (True, line "") from a time-out or close (False).
  bool ReadServerLine(std::string& line, std::chrono::seconds timeout);
  // Reads up to count raw server bytes (what the line buffer holds first) within timeout, never logged;
  // the loop stands still as for ReadServerLine. 0 on time-out or close.
  std::size_t ReadServerBytes(char* into, std::size_t count, std::chrono::seconds timeout);
  // True when ReadServerLine would return without waiting: a whole line (or a full buffer) is held.
  bool ServerLineBuffered() const;
  // How many keep-alive texts went to the server since StartHoldServer (each may draw a reply).
  int HoldServerSent();

  // The client line a line handler was given as the log may show it (LogRedactor): what it logs of it.
  const std::string& LoggedClientLine() const { return logged_client_line_; }
  // True when that line came within a login exchange: an answer to the server, not a command.
  bool ClientLineInExchange() const { return client_line_in_exchange_; }
  // The bytes that follow a whole client line and pass to the server as they are, never cut into lines
  // nor logged (a literal of the protocol): asked after every whole client line; 0 for none.
  virtual std::uint64_t ClientLiteralAfter(const std::string& /*line*/) { return 0; }
  bool ClientLiteralPending() const { return client_literal_left_ > 0; }
  // The server refused the command before its literal came: the client sends none.
  void DropClientLiteral() { client_literal_left_ = 0; }

  void SetClientMode(TDataMode mode) { client_mode_ = mode; }
  void SetServerMode(TDataMode mode) { server_mode_ = mode; }
  // Buffered bytes of a side passed on (FlushClientLine / FlushServerLine) or moved into its capture
  // (FlushClientToCapture, which then reads on, / FlushServerToCapture).
  void FlushClientLine();
  void FlushServerLine();
  void FlushClientToCapture();
  void FlushServerToCapture();

  TTesserCrypto& Engine() { return *engine_; }
  TEnvelopeSet& Envelopes() { return *envelopes_; }
  bool LoggedOn() const { return logged_on_; }
  bool DnsDelivery() const { return dns_delivery_; }
  bool ServerConnected() const { return server_.Valid(); }
  bool ClientConnected() const { return client_open_; }
  // Connects the server side anew to host:port (an open one is closed first) within the reply time-out;
  // raises ESocketError.
  void ConnectServer(const std::string& host, const std::string& port);
  void CloseServer() { CloseSide(TSide::Server); }
  void CloseClient() { CloseSide(TSide::Client); }
  // While False, a server that closes ends only the server side: the protocol router still owes the
  // client its reply.
  bool server_close_ends_session_ = true;

  // Protocol state the subclasses set.
  std::string error_prefix_ = "-ERR";
  // The prefix of the reply when the forward server cannot be reached ("" : the error prefix); a passing
  // fault that SMTP clients should try again after.
  std::string unavailable_prefix_;
  std::vector<std::string> client_intercepts_;
  std::vector<std::string> server_intercepts_;
  TLineHandler client_line_handler_;
  TLineHandler server_line_handler_;
  bool forward_client_lines_ = true;
  bool relay_server_lines_ = false;
  TDBMemoryStream client_capture_;
  TDBMemoryStream server_capture_;
  std::string client_capture_terminator_;
  std::string server_capture_terminator_;
  std::int64_t captured_bytes_ = 0;
  TCaptureHandler client_capture_done_;
  TCaptureHandler server_capture_done_;
  TCaptureProgress server_capture_progress_;
  // Settings read per connection.
  std::int32_t send_type_ = 0;
  std::string etrn_string_;
  bool smtp_gateway_ = false;
  bool auth_text_attachment_ = true;
  std::string dns_server1_;
  std::string dns_server2_;
  std::int32_t dns_timeout_ = 30;
  std::string dns_banner_;
  bool greeting_sent_ = false;
  // Progress of a transfer, shown by the communication window.
  void SetCommunication(bool active, int percent);

 private:
  struct Hold {
    bool on = false;
    int ticks = 0;
    int counter = 0;
    int sent = 0;
    std::string text;
  };
  // Receives fill it up to LineBufferSize - 1 bytes; bytes handed back after a capture may pass that.
  // Lines are taken from the front by moving a start mark, so a buffer of many short lines is not
  // shifted once per line; the taken front is given back when the next receive makes room.
  class LineBuffer {
   public:
    std::string_view View() const { return std::string_view(bytes_).substr(start_); }
    std::size_t Size() const { return bytes_.size() - start_; }
    bool Empty() const { return Size() == 0; }
    void Drop(std::size_t n);
    void PutFront(std::string_view rest);
    void Clear();
    // Room for count more bytes at the end; Trim gives back what a receive left unused.
    char* Extend(std::size_t count);
    void Trim(std::size_t unused);

   private:
    std::string bytes_;
    std::size_t start_ = 0;
  };
  struct ProgressState {
    bool show = false;
    TProgressUpdate engine;  // the engine's record as last reported
    bool comm_active = false;
    bool comm_done = false;
    int comm_percent = -1;
    TDateTime comm_start = 0;
  };

  void Run();
  void Execute();
  void ReadSettings();
  void Loop();
  // One round of the loop's poll; False when the loop is to end.
  bool PollOnce(std::chrono::milliseconds timeout);
  void ServeClientData();
  void ServeServerData();
  void ClientSessionClosed();
  void ServerSessionClosed();
  // Waits until the server's bytes grew (the client's are only buffered meanwhile); False on time-out,
  // a close or the loop's end.
  bool WaitForServerBytes(std::chrono::steady_clock::time_point deadline);
  // The clock of the waits for the server (the host's, when it gives one).
  std::chrono::steady_clock::time_point WaitClock() const;
  // Checks both sides for a close without reading (while the engine works); a closing router reads its
  // client then too.
  void NoticePeerCloses();
  // Client bytes that came while the router waits for its server or engine: buffered, a close noticed,
  // and, while closing, the lines it may answer at once answered.
  void ServeClientDuringWait();
  // Bytes came or went: the idle time starts again.
  void MarkActivity();

  // The line engine.
  void ClientLineReceived();
  void ServerLineReceived();
  void ProcessClientLines();
  void ProcessServerLines();
  bool Intercepted(const std::vector<std::string>& words, const std::string& upper) const;
  // Reads what the side has into its line buffer; False when the side closed.
  bool ReceiveIntoBuffer(TSide side);

  // Raw relay and captures.
  void PumpClientToServer();
  void PumpServerToClient();
  void CaptureClientData();
  // Reads on into the client capture and looks for the terminator from unsearched on.
  void CaptureClientDataFrom(std::size_t unsearched);
  void CaptureServerData();
  // Appends to a capture, handling the cap; False when the capture overflowed (the router then closes).
  bool AppendToCapture(TDBMemoryStream& capture, std::span<const char> bytes);
  // Ends a capture just after its terminator when the terminator lies in the part from search_from on;
  // what follows it goes back to that side's line buffer. True when found.
  bool CutAtTerminator(TDBMemoryStream& capture, const std::string& terminator, std::size_t search_from,
                       LineBuffer& buffer);
  void CaptureOverflow(TSide side);

  // Socket access shared with the pulse.
  std::ptrdiff_t ReceiveFrom(TSide side, void* buffer, std::size_t count);
  bool SendTo(TSide side, std::string_view bytes);
  void CloseSide(TSide side);

  void StartHold(Hold& hold, int ticks, std::string text);
  void StopHold(Hold& hold);
  void EngineProgress(TTesserCrypto& engine);
  void PublishEngineProgress();

  static std::atomic<std::uint32_t> next_id_;

  const std::uint32_t id_;
  TRouterHost host_;
  std::string protocol_;
  std::unique_ptr<MainThreadEngineUi> engine_ui_;
  std::unique_ptr<TTesserCrypto> engine_;
  std::unique_ptr<TEnvelopeSet> envelopes_;
  RouterLog log_;
  // Sees every client and server line in order, so that it knows when a login exchange ends.
  LogRedactor redactor_;
  std::string logged_client_line_;
  bool client_line_in_exchange_ = false;
  std::uint64_t client_literal_left_ = 0;

  Socket client_;
  Socket server_;
  bool client_open_ = false;
  bool server_open_ = false;
  bool client_eof_ = false;
  bool server_eof_ = false;
  WakeEvent wake_;
  std::string peer_address_;
  std::string local_address_;
  std::string local_port_;
  TForwardServer forward_;
  TReplyTimeouts timeouts_;
  bool dns_delivery_ = false;
  std::string unload_keyword_ = "NO";

  TDataMode client_mode_ = TDataMode::Lines;
  TDataMode server_mode_ = TDataMode::Raw;
  LineBuffer client_buffer_;
  LineBuffer server_buffer_;
  bool server_lines_busy_ = false;
  // Bytes for the server not sent yet (router thread only).
  std::string server_queue_;
  bool server_queue_failed_ = false;
  // Sends the queued bytes with more behind them; False when the server side is gone.
  bool SendQueuedToServer(std::string_view more);

  TSessionRecord session_;
  std::vector<std::uint8_t> seed_;
  bool logged_on_ = false;

  std::atomic<bool> quit_{false};
  std::atomic<bool> closing_{false};
  std::atomic<bool> engine_busy_{false};
  std::atomic<bool> peer_closed_{false};
  std::atomic<bool> finished_{false};
  // The idle clock: when the last byte came or went (a TDateTime), and whether the loop waits for one.
  std::atomic<double> last_activity_{0};
  std::atomic<bool> waiting_in_loop_{false};
  std::atomic<bool> ended_idle_{false};

  // Guards the keep-alive fields and every use of the sockets from outside the router thread.
  std::mutex hold_mutex_;
  Hold hold_client_;
  Hold hold_server_;

  std::mutex progress_mutex_;
  ProgressState progress_;
  std::unique_ptr<ICryptoProgressView> crypto_view_;  // main thread only
  std::unique_ptr<ICommProgressView> comm_view_;      // main thread only

  std::thread thread_;
};

}  // namespace tesser
