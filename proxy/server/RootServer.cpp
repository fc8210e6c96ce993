/*
 * Runs the proxy from its main thread: start-up opens a socket per address and port, a ready
 * socket leads through accept to a router with its own thread, and the entropy gatherer's pulse
 * drives timeouts, listener rests and the mail queue. routers_ owns the sessions by identifier;
 * the three per-service lists repeat those identifiers as text and must change with it. Routers
 * and the queue report their end through callbacks that test alive_ before touching the object.
 * Factories must be set before connections arrive, since a service without one has its connections
 * closed.
 */
#include "proxy/server/RootServer.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <limits>
#include <set>

#include "platform/AsciiText.h"
#include "platform/PathNames.h"
#include "platform/ProgramFolder.h"
#include "proxy/SuiteSettings.h"
#include "proxy/server/RouterLog.h"

namespace tesser {
namespace {

constexpr char kUntrappedRemedy[] =
    "TesserMail may continue to operate Normally.\r\nHowever, if you experience any problems Restart your "
    "computer.\r\nIf this problem persists report this Message to TesserMail Technical Support";

std::string InUseRemedy(const std::string& service) {
  const std::string what = service == "SMTP"   ? "SMTP (Sending) service"
                           : service == "POP3" ? "POP3 (Receiving) service"
                                               : "IMAP (Receiving) service";
  return "This MAY EFFECT your TesserMail " + what +
         ", however TesserMail may operate correctly\r\nAnother application is using the selected IP address "
         "and Port\r\nYou must locate the application that is causing the conflict and either\r\n1. Re-map "
         "the ports and addresses used by TesserMail\r\n2. Re-map the ports and addresses used by the "
         "conflicting application";
}

constexpr char kSettingRemedy[] = "Correct the setting named above in WS.INI, then restart TesserMail";
constexpr char kAcceptRemedy[] =
    "TesserMail rests the service for a moment and then accepts connections again.\r\nMore connections may "
    "be "
    "open than the system lets TesserMail hold: close mail programs that are not in use,\r\nor lower "
    "[WorkStation] MaxSessions in WS.INI";

// What a connection past the session limit hears before it is closed.
std::string TooManySessions(const std::string& service) {
  // Each line takes the place of the server's greeting, in the form the protocol gives a refusal,
  // so a mail program can read it as its first reply.
  return service == "SMTP"   ? "421 Too many connections\r\n"
         : service == "POP3" ? "-ERR Too many connections\r\n"
                             : "* BYE Too many connections\r\n";
}

// The open file does nothing but occupy a descriptor number; O_CLOEXEC keeps a program started
// from here from inheriting it.
int OpenSpareDescriptor() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// A session holds three descriptors (the mail program's, the server's, its wake-up) and now and then a
// few more (settings, keys, logs); a reserve stays for the program itself. Past what the limit allows,
// the listeners rest rather than let a session fail for want of a descriptor.
std::size_t SessionsTheDescriptorsAllow() {
  constexpr rlim_t kReserved = 64;
  constexpr rlim_t kPerSession = 6;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<std::size_t>::max();
  // At least one session is allowed however low the limit, because zero would make
  // SessionAvailable turn down each connection. A limit of 1024 gives (1024 - 64) / 6 = 160
  // sessions.
  if (limit.rlim_cur < kReserved + kPerSession) return 1;
  return static_cast<std::size_t>((limit.rlim_cur - kReserved) / kPerSession);
}

std::string Hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Zero stands for "not a port": empty text, a sign, a blank, trailing characters and values such
// as 70000 all end there, and so does a written 0.
std::uint16_t PortNumber(const std::string& text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 65535) return 0;
  return static_cast<std::uint16_t>(value);
}

// The address an [OUTMAPSERVER] key has the proxy listen on for the port: the text after "TO" in keys of
// the form peer "to" local, else the whole key, up to its ":"; nothing when the key names another port.
std::optional<std::string> KeyAddress(const std::string& key, const std::string& port) {
  const std::size_t colon = key.find(':');
  // A key without a colon names no port and so matches whichever port is asked for. Ports are
  // compared as text, so the key must spell the number just as the service setting does.
  if (colon != std::string::npos && key.substr(colon + 1, 10) != port) return std::nullopt;
  std::string text = key;
  const std::string upper = UpperAscii(key);
  if (const std::size_t to = upper.find("TO"); to != std::string::npos) text = upper.substr(to + 2);
  return text.substr(0, text.find(':'));
}

}  // namespace

std::string ProxyMode(const std::string& program_name) {
  // Only the file name counts, not its folder, and case does not matter: "smtpproxy" gives "SMTP",
  // while a name shorter than four characters gives "ALL".
  const std::string start = UpperAscii(std::filesystem::path(program_name).filename().string().substr(0, 4));
  return start == "SMTP" || start == "POP3" || start == "IMAP" ? start : "ALL";
}

std::string ListenerFailureText(const TRootServer::TListenerFailure& failure) {
  const std::string where = failure.Address.empty() ? "" : " on " + failure.Address + ":" + failure.Port;
  return failure.Service + where + " not started (" + failure.Setting + "): " + failure.Reason;
}

std::string ProxyInstanceName(const std::string& program_folder, const std::string& mode) {
  return "tesser.exe|" + program_folder + "|" + mode;
}

TRootServer::TRootServer(TRootServerHost host, std::string program_name)
    : host_(std::move(host)), program_name_(std::move(program_name)), alive_(std::make_shared<bool>(true)) {}

// The order matters: routers are stopped and joined while the members they report to still exist,
// and the gatherer, whose pulse handler holds this object, goes before the remaining members do.
// alive_ expires after this body, so a callback still waiting then finds nothing to call.
TRootServer::~TRootServer() {
  StopAllRouters();
  queue_.reset();
  gatherer_.reset();
}

bool TRootServer::StartRootServer() {
  // Without its settings file the proxy does nothing at all, not even its logs.
  if (!std::filesystem::exists(SettingsFilePath())) return false;
  service_session_ = TSessionRecord(ServiceUser, "");
  std::error_code ignored;
  error_log_path_ = ErrorLogPath();
  std::filesystem::remove(error_log_path_, ignored);
  // Taken early, while descriptors are still to be had; AcceptFailed gives it up when it has to
  // write the log.
  spare_descriptor_.Reset(OpenSpareDescriptor());
  const std::string logs = ResolveExisting(ProgramFolder(), "LOGS");
  std::filesystem::create_directories(logs, ignored);

  mode_ = ProxyMode(program_name_);

  // Only this copy gets the main thread's Ui. host_.EngineServices stays as the host gave it, and
  // StartRouter passes that on with the Ui in a separate field.
  TEngineServices services = host_.EngineServices;
  services.Ui = host_.Ui;
  engine_ = std::make_unique<TTesserCrypto>(services);
  gatherer_ = host_.StartupBytes ? std::make_unique<TGatherEntropy>(*host_.Timer, *host_.Cursor, host_.StartupBytes)
                                 : std::make_unique<TGatherEntropy>(*host_.Timer, *host_.Cursor);
  gatherer_->OnPulse = [this](TGatherEntropy&) { RootPulse(); };
  // The engine is seeded here, ahead of the logon below that may open a session with it.
  engine_->SetSeed(gatherer_->GetEntropy());

  const TSuiteSettings settings{IniFile(engine_->SettingsFile)};
  auto_logoff_minutes_ = settings.AutoLogoffMinutes(0);
  if (settings.LogOnAtStart()) TrayLogOn();
  out_map_keys_ = settings.Ini().ReadSection("OUTMAPSERVER");
  // Above 2 the queue may start at any time; at 2 or below RootPulse starts it only while a router
  // is open.
  queue_allowed_ = settings.CommType(3) > 2;
  max_sessions_ = static_cast<std::size_t>(settings.MaxSessions(DefaultMaxSessions));
  idle_timeout_minutes_ = settings.IdleTimeoutMinutes(DefaultIdleTimeoutMinutes);
  descriptor_sessions_ = SessionsTheDescriptorsAllow();

  const std::map<std::string, std::string> default_ports = {{"SMTP", "25"}, {"POP3", "110"}, {"IMAP", "143"}};
  for (const std::string service : {"SMTP", "POP3", "IMAP"}) {
    if (mode_ != "ALL" && mode_ != service) continue;
    if (!settings.ServiceEnabled(service, true)) continue;
    const std::string port = settings.ServicePort(service, default_ports.at(service));
    const std::string setting = "[WORKSTATION] " + service + "=" + port;
    // A bad port costs only its own service: the failure is recorded and the loop goes on to the
    // next one.
    if (PortNumber(port) == 0) {
      ListenerFailed({service, "", port, setting, "not a port number"});
      continue;
    }
    const std::vector<std::string> addresses = ListeningAddresses(port);
    if (addresses.empty())
      ListenerFailed({service, "", port, setting, "no [OUTMAPSERVER] key names an address for port " + port});
    Listen(service, port, addresses);
  }
  // Watching begins once the list is complete, because each handler keeps an index into
  // listeners_. Removing or reordering entries later would send a connection to the wrong
  // listener.
  for (std::size_t i = 0; i < listeners_.size(); ++i) WatchListener(i);
  message_folder_ = tesser::MessageFolder(settings);
  // True does not mean that a listener is open: those that failed are found in listener_failures_.
  return true;
}

std::vector<std::string> TRootServer::ListeningAddresses(const std::string& port) const {
  std::vector<std::string> addresses;
  for (const std::string& key : out_map_keys_)
    if (auto address = KeyAddress(key, port)) addresses.push_back(std::move(*address));
  return addresses;
}

void TRootServer::Listen(const std::string& service, const std::string& port,
                         const std::vector<std::string>& addresses) {
  // One socket per address and port: a repeated key, or a specific address beside 0.0.0.0 on the same
  // port, would only fail with "already in use" against ourselves.
  std::set<std::string> chosen(addresses.begin(), addresses.end());
  // The wildcard address already covers each specific one on the port, so it replaces the whole
  // set.
  if (chosen.count("0.0.0.0") != 0) chosen = {"0.0.0.0"};
  for (const TListener& listener : listeners_)
    if (listener.Port == port) chosen.erase(listener.Address);
  for (const std::string& address : chosen) {
    TListener listener;
    listener.Service = service;
    listener.Address = address;
    listener.Port = port;
    // Caught per address, so one that cannot be opened does not keep the rest from listening.
    try {
      listener.Listening = Socket::ListenTcp(address, PortNumber(port));
    } catch (const std::exception& e) {
      ListenerFailed({service, address, port,
                      "[WORKSTATION] " + service + "=" + port + ", [OUTMAPSERVER] " + MapKeyOf(address, port),
                      e.what()});
      continue;
    }
    // Numbered from 1 in the order of success, so the first open listener is 00000001 and a failed
    // address uses up no number.
    listener.Id = Hex8(static_cast<std::uint32_t>(listeners_.size() + 1));
    listeners_.push_back(std::move(listener));
  }
}

// Repeats the KeyAddress reading that chose the address, so the failure text can quote the key as
// written in WS.INI; the first matching key wins.
std::string TRootServer::MapKeyOf(const std::string& address, const std::string& port) const {
  for (const std::string& key : out_map_keys_)
    if (KeyAddress(key, port) == address) return key;
  return "";
}

void TRootServer::ListenerFailed(TListenerFailure failure) {
  // The entry names the failed setting and the reason below the usual words of the failure.
  const std::string detail = "\r\n" + ListenerFailureText(failure);
  if (failure.Address.empty())
    WriteErrorLog("Can not start the TesserMail " + failure.Service + " service" + detail, kSettingRemedy,
                  false);
  else
    WriteErrorLog("The TesserMail Service " + failure.Address + ":" + failure.Port +
                      " is already in use. Can not start TesserMail" + detail,
                  InUseRemedy(failure.Service), false);
  // Moved last, since the log entry above still reads its fields.
  listener_failures_.push_back(std::move(failure));
}

// Also used by RootPulse to end a rest. Without a Watch function this does nothing, and the host
// calls SessionAvailable itself.
void TRootServer::WatchListener(std::size_t index) {
  if (!host_.Watch) return;
  host_.Watch(listeners_.at(index).Listening.Fd(), [this, index] { SessionAvailable(index); });
}

// Called for a failed accept, a router that could not start and a full descriptor table alike. The
// rest is renewed on each call, but only the first failure of a run reaches the log.
void TRootServer::AcceptFailed(std::size_t index, const std::string& reason) {
  TListener& listener = listeners_.at(index);
  listener.PausedPulses = AcceptPausePulses;
  // Watched on, a listener whose connection cannot be taken would be ready again at once, for ever.
  if (host_.Unwatch) host_.Unwatch(listener.Listening.Fd());
  if (listener.AcceptFailing) return;
  listener.AcceptFailing = true;
  // The log needs a descriptor to be opened and there may be none left, so the spare one is closed
  // first and taken again after the entry is written.
  spare_descriptor_.Reset();
  WriteErrorLog(error_log_path_,
                "The TesserMail Service " + listener.Address + ":" + listener.Port +
                    " could not accept a connection: " + reason,
                kAcceptRemedy, false);
  spare_descriptor_.Reset(OpenSpareDescriptor());
}

void TRootServer::RefuseSession(TListener& listener) {
  // The connection has to be accepted before it can be told anything. An accept that raises here
  // is caught in SessionAvailable and rests the listener.
  Socket accepted = listener.Listening.Accept();
  if (!accepted.Valid()) return;
  // A new connection's send buffer is empty: the line goes at once or not at all, the main thread never
  // waits for a peer that does not read.
  accepted.TrySend(TooManySessions(listener.Service), std::chrono::milliseconds(0));
}

void TRootServer::SessionAvailable(std::size_t index) {
  TListener& listener = listeners_.at(index);
  // Covers a host that calls in by itself during a rest; the connection stays waiting in the
  // listener's backlog.
  if (listener.PausedPulses > 0) return;
  // The two limits act differently: here the connection is left waiting and the listener rests,
  // while past max_sessions_ it is accepted, told so and closed. With 1024 descriptors this test
  // trips at 160 routers, before the default of 256 is reached.
  if (routers_.size() >= descriptor_sessions_) {
    AcceptFailed(index, "the " + std::to_string(routers_.size()) +
                            " connections open hold all the descriptors TesserMail may open");
    return;
  }
  Socket accepted;
  try {
    if (routers_.size() >= max_sessions_) {
      RefuseSession(listener);
      return;
    }
    accepted = listener.Listening.Accept();
  } catch (const std::exception& e) {
    AcceptFailed(index, e.what());
    return;
  }
  if (!accepted.Valid()) return;
  const auto factory = factories_.find(listener.Service);
  if (factory == factories_.end() || !factory->second) return;  // the connection closes
  try {
    StartRouter(listener, factory->second, std::move(accepted));
  } catch (const std::exception& e) {
    // Its thread, its wake-up or its engine could not be had: the connection closes, the listener rests.
    AcceptFailed(index, e.what());
    return;
  }
  // Reached only when StartRouter has not raised, so the next failure begins a new run and is
  // logged again.
  listener.AcceptFailing = false;
}

void TRootServer::StartRouter(const TListener& listener, const TRouterFactory& factory, Socket accepted) {
  TRouterHost host;
  host.MainThread = host_.MainThread;
  host.MainUi = host_.Ui;
  host.Views = host_.Views;
  host.RequestProgramEnd = host_.RequestProgramEnd;
  host.EngineServices = host_.EngineServices;
  // The router's end may be reported after this object has gone. The weak pointer does not keep
  // the flag alive, so a failed lock means that this must not be touched.
  host.OnTerminated = [this, alive = std::weak_ptr<bool>(alive_)](std::uint32_t id) {
    if (alive.lock()) RouterTerminated(id);
  };
  std::unique_ptr<TRouterThread> router = factory(std::move(accepted), std::move(host));
  if (!router) return;
  router->SetLocal(listener.Address, listener.Port);
  router->SetSessionRecord(service_session_);
  // A private copy: later pulses overwrite the gatherer's output.
  router->SetSeed(gatherer_->GetEntropy());
  // Address, session record and seed are set before the thread starts to run. The router is listed
  // only afterwards, so a Start that raises leaves no entry behind.
  router->Start();
  ListOf(listener.Service).push_back(router->IdText());
  // std::move is only a cast here, so Id() is still read from a valid pointer before the map entry
  // takes ownership.
  routers_[router->Id()] = std::move(router);
}

std::vector<std::string>& TRootServer::ListOf(const std::string& service) {
  return service == "SMTP" ? smtp_routers_ : service == "POP3" ? pop3_routers_ : imap_routers_;
}

const std::vector<std::string>& TRootServer::RouterList(const std::string& service) const {
  return service == "SMTP" ? smtp_routers_ : service == "POP3" ? pop3_routers_ : imap_routers_;
}

// Leading blanks are skipped and reading stops at the first character that is not hex: "  0000001A
// x" looks up 26. Text without a number, a value over 32 bits and an unknown identifier give null.
// The map keeps ownership, so the pointer must not be held past the router's end.
TRouterThread* TRootServer::HexToRouter(const std::string& text) const {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos) return nullptr;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value, 16);
  if (error != std::errc()) return nullptr;
  const auto found = routers_.find(value);
  return found == routers_.end() ? nullptr : found->second.get();
}

void TRootServer::RouterTerminated(std::uint32_t id) {
  const auto found = routers_.find(id);
  // A late report for a router that StopAllRouters has already removed ends here.
  if (found == routers_.end()) return;
  const std::string text = found->second->IdText();
  for (std::vector<std::string>* list : {&smtp_routers_, &pop3_routers_, &imap_routers_})
    std::erase(*list, text);
  // Taken out of the map before it is stopped and joined, so that look-ups and pulses no longer
  // find a router that is on its way out.
  std::unique_ptr<TRouterThread> router = std::move(found->second);
  routers_.erase(found);
  router->StopRouting();
  router.reset();  // joins its thread
}

void TRootServer::StopAllRouters() {
  if (host_.MainThread) host_.MainThread->Close();
  // All are told to stop before the first is joined by clear(), so their endings overlap instead
  // of adding up.
  for (auto& [id, router] : routers_) router->StopRouting();
  routers_.clear();
  smtp_routers_.clear();
  pop3_routers_.clear();
  imap_routers_.clear();
}

// The action must not add to or remove from routers_: erasing the current entry would break the
// loop's iterator.
void TRootServer::ForEachRouter(const std::function<void(TRouterThread&)>& action) {
  for (auto& [id, router] : routers_) action(*router);
}

void TRootServer::EndIdleRouters() {
  if (idle_timeout_minutes_ <= 0) return;
  const std::chrono::seconds limit = std::chrono::minutes(idle_timeout_minutes_);
  ForEachRouter([limit](TRouterThread& router) { router.EndIfIdle(limit); });
}

// Each 11th pulse is a tick, since the counter must pass 10. The queue is looked at after 61
// ticks, so 671 pulses apart, or about 67 seconds at ten pulses a second; ticks while a queue runs
// do not count.
void TRootServer::RootPulse() {
  const bool routers_running = !routers_.empty();
  bool tick = false;
  if (++pulse_counter_ > 10) {
    tick = true;
    pulse_counter_ = 0;
    if (!queue_running_) ++slow_counter_;
    // Session times count in days, hence 1440 minutes to the day: a 30-minute timeout adds about
    // 0.0208. An open router holds the logoff back.
    if (!routers_running && auto_logoff_minutes_ > 0 && service_session_.Time != 0 &&
        Now() > service_session_.Time + auto_logoff_minutes_ / 1440.0)
      TrayLogOff();
  }
  ForEachRouter([tick](TRouterThread& router) {
    if (tick) router.HoldTick();
    router.UpdateProgressForms();
  });
  if (tick) EndIdleRouters();
  // A rest of 10 ends on the tenth pulse, when the count reaches 0 and the listener is watched
  // again. Listeners already at 0 are skipped, so none is watched twice.
  for (std::size_t i = 0; i < listeners_.size(); ++i)
    if (listeners_[i].PausedPulses > 0 && --listeners_[i].PausedPulses == 0) WatchListener(i);
  if ((mode_ == "ALL" || mode_ == "SMTP") && slow_counter_ > 60) {
    slow_counter_ = 0;
    if (QueueFilesWaiting() && (queue_allowed_ || routers_running)) StartQueue();
  }
}

bool TRootServer::QueueFilesWaiting() const {
  if (queue_running_ || message_folder_.empty()) return false;
  std::error_code error;
  // A folder that cannot be opened gives an empty loop through the error code, so the answer is
  // false. The length test leaves out a file named just ".MSG".
  for (const auto& entry : std::filesystem::directory_iterator(message_folder_, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && SameTextAscii(name.substr(name.size() - 4), ".MSG") && entry.is_regular_file(error))
      return true;
  }
  return false;
}

// The files are listed afresh as a snapshot; one that arrives later waits for the next start. No
// queue may be running when this is called, because the assignment below replaces it; RootPulse
// makes sure of that through QueueFilesWaiting.
void TRootServer::StartQueue() {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(message_folder_, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && SameTextAscii(name.substr(name.size() - 4), ".MSG") && entry.is_regular_file(error))
      files.push_back(entry.path().string());
  }
  if (!queue_factory_) return;
  queue_running_ = true;
  queue_ = queue_factory_(message_folder_, files, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) QueueTerminated();
  });
  // A factory that gives no queue will never report an end, so the flag is cleared here; otherwise
  // no later queue could start.
  if (!queue_) queue_running_ = false;
}

// Clearing the flag lets RootPulse count ticks towards the next queue again.
void TRootServer::QueueTerminated() {
  queue_running_ = false;
  queue_.reset();
}

bool TRootServer::TrayLogOn() {
  if (service_session_.Name.empty()) service_session_.Name = ServiceUser;
  return engine_->OpenSession(service_session_);
}

void TRootServer::TrayLogOff() { engine_->CloseSession(service_session_); }

bool TRootServer::IsServiceLoggedOn() const {
  // The name is filled in at start, before any logon, so it proves nothing without the password.
  return !service_session_.Name.empty() && !service_session_.Password.empty();
}

// Being noexcept, it would end the program if an exception escaped, and even building the text can
// raise, so all of it sits inside the try. The stored path is used once start-up has found it;
// before that the log's own look-up has to serve.
void TRootServer::UnhandledException(const std::exception& e) noexcept {
  try {
    const std::string error = std::string("Un-trapped Exception : ") + e.what();
    if (error_log_path_.empty())
      WriteErrorLog(error, kUntrappedRemedy, true);
    else
      WriteErrorLog(error_log_path_, error, kUntrappedRemedy, true);
  } catch (...) {
    // Nothing is left to report it with; the loop goes on.
  }
}

}  // namespace tesser
