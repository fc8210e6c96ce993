#pragma once
// TRootServer: the proxy's main-thread state. It opens the logs folder, runs the entropy gatherer whose
// pulse drives all periodic work, logs the service session on, listens for the SMTP, POP3 and IMAP
// services on every configured local address, starts a router thread per accepted connection and the
// outgoing-mail queue now and then, and logs the service session off after a while.
//
// Everything here runs on the main thread; the host (headless loop or Qt) owns the loop, the pulse
// timer, the cursor and the main thread's person, and tells the root server when a listener is ready.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crypto/GetRand.h"
#include "engine/CryptoCom.h"
#include "engine/SessionRecord.h"
#include "platform/Socket.h"
#include "platform/UniqueFd.h"
#include "proxy/server/RouterThread.h"

namespace tesser {

// The outgoing-mail queue thread as the root server starts it.
class IQueueThread {
 public:
  virtual ~IQueueThread() = default;
};

struct TRootServerHost {
  IPulseTimer* Timer = nullptr;        // required
  ICursorPosition* Cursor = nullptr;   // required
  IMainThread* MainThread = nullptr;   // required
  IEngineUi* Ui = nullptr;             // the main thread's person; none: the headless answers
  IProgressViewFactory* Views = nullptr;
  std::function<void()> RequestProgramEnd;  // the remote unload line
  TEngineServices EngineServices;           // of the root engine and every router's (Ui is set here)
  TStartupByteSource StartupBytes;          // none: the system's
  // The main thread's watch of a descriptor (on_ready runs there whenever it is readable) and its end.
  // With them the root server watches its listeners itself and pauses one that cannot accept; without
  // them the host calls SessionAvailable.
  std::function<void(int fd, std::function<void()> on_ready)> Watch;
  std::function<void(int fd)> Unwatch;
};

class TRootServer {
 public:
  struct TListener {
    std::string Id;  // 8 upper-case hex digits
    std::string Service;
    std::string Address;
    std::string Port;
    Socket Listening;
    int PausedPulses = 0;        // pulses left before it accepts again after a failed accept
    bool AcceptFailing = false;  // the failure is logged once until a session starts again
  };
  // A listener the settings ask for that could not start.
  struct TListenerFailure {
    std::string Service;
    std::string Address;  // "" when no address was tried (the port setting is no port number)
    std::string Port;     // as written in WS.INI
    std::string Setting;  // the WS.INI entries it came from: "[WORKSTATION] SMTP=2525, [OUTMAPSERVER] ..."
    std::string Reason;   // "bind 127.0.2.1:2525: Address already in use"
  };
  using TRouterFactory = std::function<std::unique_ptr<TRouterThread>(Socket accepted, TRouterHost host)>;
  // Makes the queue thread for the folder and its spool files; it calls the given function on the main
  // thread when it ends. Nothing (no queue) is a valid answer.
  using TQueueFactory = std::function<std::unique_ptr<IQueueThread>(
      const std::string& folder, const std::vector<std::string>& files, std::function<void()> terminated)>;

  static constexpr char ServiceUser[] = "TWService";
  static constexpr int DefaultMaxSessions = 256;
  static constexpr int DefaultIdleTimeoutMinutes = 10;
  // How long a listener rests after a failed accept (out of descriptors, say): a second of pulses.
  static constexpr int AcceptPausePulses = 10;

  // program_name is the program's file name: "SMTP", "POP3" or "IMAP" at its start limits the services.
  TRootServer(TRootServerHost host, std::string program_name);
  // Stops every router and joins it.
  ~TRootServer();
  TRootServer(const TRootServer&) = delete;
  TRootServer& operator=(const TRootServer&) = delete;

  void SetRouterFactory(const std::string& service, TRouterFactory factory) { factories_[service] = std::move(factory); }
  void SetQueueFactory(TQueueFactory factory) { queue_factory_ = std::move(factory); }

  // Start-up; False, with nothing started, when WS.INI does not exist.
  bool StartRootServer();
  // Ends every router (their connections close) and waits for their threads. The main thread takes no
  // more work first, so a router waiting for it (a logon, its windows) is let go rather than waited for.
  void StopAllRouters();

  const std::string& Mode() const { return mode_; }
  const std::vector<TListener>& Listeners() const { return listeners_; }
  // Each listener that could not start, with an error log entry written for it.
  const std::vector<TListenerFailure>& ListenerFailures() const { return listener_failures_; }
  // A connection waits on the listener: accept it and start its router. Past MaxSessions routers the
  // connection is told so in its protocol and closed. An accept that fails (no descriptor left), or one
  // that the limit of open files leaves no room for, is logged once and the listener rests for
  // AcceptPausePulses pulses, the connection waiting; nothing is raised.
  void SessionAvailable(std::size_t listener);

  // A router's loop ended: its entry goes, its windows close, its thread is joined.
  void RouterTerminated(std::uint32_t id);
  // The router whose identifier the text holds (blanks skipped, hex read to the first other character).
  TRouterThread* HexToRouter(const std::string& text) const;
  // The identifiers of the service's routers ("SMTP", "POP3" or "IMAP").
  const std::vector<std::string>& RouterList(const std::string& service) const;

  void RootPulse();
  void StartQueue();
  void QueueTerminated();
  // The queue is not running and a "*.MSG" file (any case) waits in the message folder.
  bool QueueFilesWaiting() const;
  bool QueueRunning() const { return queue_running_; }

  bool TrayLogOn();
  void TrayLogOff();
  bool IsServiceLoggedOn() const;
  void SetAutoLogoffTimeout(int minutes) { auto_logoff_minutes_ = minutes; }
  // The "Un-trapped Exception" entry; the log is shown where a display is. Never raises: it is the
  // main loop's last handler, and may run when no descriptor is left.
  void UnhandledException(const std::exception& e) noexcept;

  TTesserCrypto& Engine() { return *engine_; }
  TGatherEntropy& Gatherer() { return *gatherer_; }
  const TSessionRecord& ServiceSession() const { return service_session_; }
  const std::string& MessageFolder() const { return message_folder_; }

 private:
  void Listen(const std::string& service, const std::string& port,
              const std::vector<std::string>& addresses);
  std::vector<std::string> ListeningAddresses(const std::string& port) const;
  // The [OUTMAPSERVER] key that made the proxy listen on the address for the port.
  std::string MapKeyOf(const std::string& address, const std::string& port) const;
  void ListenerFailed(TListenerFailure failure);
  std::vector<std::string>& ListOf(const std::string& service);
  void ForEachRouter(const std::function<void(TRouterThread&)>& action);
  void WatchListener(std::size_t index);
  // Logs the failure (once per run of failures) and rests the listener.
  void AcceptFailed(std::size_t index, const std::string& reason);
  // Over the session limit: the connection hears so in its protocol and closes.
  void RefuseSession(TListener& listener);
  // Makes, sets up and starts the router of an accepted connection; raises when it cannot.
  void StartRouter(const TListener& listener, const TRouterFactory& factory, Socket accepted);
  void EndIdleRouters();

  TRootServerHost host_;
  std::string program_name_;
  std::string mode_ = "ALL";
  std::unique_ptr<TTesserCrypto> engine_;
  std::unique_ptr<TGatherEntropy> gatherer_;
  TSessionRecord service_session_;
  std::vector<std::string> out_map_keys_;
  std::vector<TListener> listeners_;
  std::vector<TListenerFailure> listener_failures_;
  std::map<std::string, TRouterFactory> factories_;
  TQueueFactory queue_factory_;
  std::unique_ptr<IQueueThread> queue_;
  std::map<std::uint32_t, std::unique_ptr<TRouterThread>> routers_;
  std::vector<std::string> smtp_routers_;
  std::vector<std::string> pop3_routers_;
  std::vector<std::string> imap_routers_;
  int auto_logoff_minutes_ = 0;
  int pulse_counter_ = 0;
  int slow_counter_ = 0;
  bool queue_running_ = false;
  bool queue_allowed_ = false;
  std::string message_folder_;
  std::size_t max_sessions_ = DefaultMaxSessions;
  int idle_timeout_minutes_ = DefaultIdleTimeoutMinutes;
  // How many sessions the limit of open files leaves room for.
  std::size_t descriptor_sessions_ = static_cast<std::size_t>(-1);
  // Found at start, so that writing to it needs no look-up when descriptors have run out.
  std::string error_log_path_;
  // A descriptor held back for the moment all others are taken: let go, it makes room to write the log.
  UniqueFd spare_descriptor_;
  // Work a router or the queue posted to the main thread finds out through this whether we still exist.
  std::shared_ptr<bool> alive_;
};

// The name under which a proxy holds its single instance: "tesser.exe", the program folder and its mode.
std::string ProxyInstanceName(const std::string& program_folder, const std::string& mode);
// The mode of a program file name: its first four characters when "SMTP", "POP3" or "IMAP", else "ALL".
std::string ProxyMode(const std::string& program_name);
// A failed listener in one line for a person: "SMTP on 127.0.2.1:2525 not started ([WORKSTATION]
// SMTP=2525, [OUTMAPSERVER] 127.0.2.1:2525): bind 127.0.2.1:2525: Address already in use".
std::string ListenerFailureText(const TRootServer::TListenerFailure& failure);

}  // namespace tesser
