// tesser: the mail proxy. It serves the installation in the program folder (the registry's exePath) until it
// is told to quit by another program of the suite, or by SIGINT or SIGTERM. With a display (or --gui) it
// shows its tray icon; without one (or --headless) it has no window at all.
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/NamedInstance.h"
#include "platform/ProgramFolder.h"
#include "proxy/server/EventLoop.h"
#include "proxy/server/IMAPRouter.h"
#include "proxy/server/POPRouter.h"
#include "proxy/server/QueueRouter.h"
#include "proxy/server/RootServer.h"
#include "proxy/server/SMTPRouter.h"
#include "proxy/server/TerminalLogonUi.h"
#include "proxy/tesser/GuiMode.h"

namespace tesser {
namespace {

// Nothing of a process that holds the database secret for days ends up in a core file.
void HardenProcess() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  ::umask(077);
  std::signal(SIGPIPE, SIG_IGN);
}

// Every connection costs descriptors (the mail program's, the server's, a wake-up): take all the system
// allows rather than the usual soft 1024.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::chrono::milliseconds PulsePeriod() {
#ifdef TM_TEST_SEAMS
  // Only the test build lets a test of the whole program speed the pulse up.
  if (const char* period = std::getenv("TESSERMAIL_PULSE_MS")) return std::chrono::milliseconds(std::atoi(period));
#endif
  return {};
}

int Run(const std::string& program, TProxyUiMode ui_mode) {
  const std::string settings = SettingsFilePath();
  if (!std::filesystem::exists(settings)) {
    std::fprintf(stderr, "tesser: no settings file %s (make an installation with setup-unattended)\n",
                 settings.c_str());
    return 1;
  }
  const std::string mode = ProxyMode(program);
  NamedInstance instance(ProxyInstanceName(ProgramFolder(), mode));
  if (!instance.Claimed()) {
    std::fprintf(stderr, "tesser: a proxy already serves %s\n", ProgramFolder().c_str());
    return 1;
  }

  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // before any thread starts: they inherit it
  const int signal_fd = ::signalfd(-1, &stop_signals, SFD_CLOEXEC | SFD_NONBLOCK);

  TEventLoop loop;
  // The GUI mode: Qt's event loop drives this one, with a Qt pulse, pointer and person.
  std::unique_ptr<TGuiMode> gui =
      ui_mode == TProxyUiMode::Gui ? std::make_unique<TGuiMode>(loop, PulsePeriod()) : nullptr;
  const auto watch = [&](int fd, std::function<void()> on_ready) {
    gui ? gui->Watch(fd, std::move(on_ready)) : loop.Watch(fd, std::move(on_ready));
  };
  const auto unwatch = [&](int fd) { gui ? gui->Unwatch(fd) : loop.Unwatch(fd); };
  const auto quit = [&loop, &gui] { gui ? gui->Quit() : loop.Quit(); };
  TTimerFdPulse timer(loop, PulsePeriod());
  TStillCursor cursor;
  TerminalLogonUi ui;
  TRootServerHost host = gui ? gui->Host() : TRootServerHost{};
  if (!gui) {
    host.Timer = &timer;
    host.Cursor = &cursor;
    host.MainThread = &loop;
    host.Ui = &ui;
  }
  host.RequestProgramEnd = quit;
  host.Watch = watch;
  host.Unwatch = unwatch;
  TRootServer root(host, program);
  root.SetRouterFactory("SMTP", [](Socket accepted, TRouterHost router_host) -> std::unique_ptr<TRouterThread> {
    return std::make_unique<TSMTPRouter>(std::move(accepted), std::move(router_host));
  });
  root.SetRouterFactory("POP3", [](Socket accepted, TRouterHost router_host) -> std::unique_ptr<TRouterThread> {
    return std::make_unique<TPOPRouter>(std::move(accepted), std::move(router_host));
  });
  root.SetRouterFactory("IMAP", [](Socket accepted, TRouterHost router_host) -> std::unique_ptr<TRouterThread> {
    return std::make_unique<TIMAPRouter>(std::move(accepted), std::move(router_host));
  });
  root.SetQueueFactory([main = host.MainThread](const std::string& folder, const std::vector<std::string>& files,
                                                std::function<void()> terminated) -> std::unique_ptr<IQueueThread> {
    auto queue = std::make_unique<TQUERouter>(
        SettingsFilePath(), folder, files, [main, terminated] { main->Post(terminated); });
    queue->Start();
    return queue;
  });
  if (!(gui ? gui->Start(root) : root.StartRootServer())) {
    std::fprintf(stderr, "tesser: no settings file %s\n", settings.c_str());
    return 1;
  }
  ui.EndStartupLogon();

  for (const auto& listener : root.Listeners()) {
    std::fprintf(stderr, "tesser: %s on %s:%s\n", listener.Service.c_str(), listener.Address.c_str(),
                 listener.Port.c_str());
  }
  for (const auto& failure : root.ListenerFailures())
    std::fprintf(stderr, "tesser: %s\n", ListenerFailureText(failure).c_str());
  if (root.Listeners().empty()) std::fprintf(stderr, "tesser: no service listens; see %s\n", ErrorLogPath().c_str());
  if (root.IsServiceLoggedOn())
    std::fprintf(stderr, "tesser: logged on as %s\n", root.Engine().User.c_str());
  else
    std::fprintf(stderr, "tesser: nobody is logged on; mail programs are refused until a logon\n");
  watch(instance.Fd(), [&instance, &quit] {
    const auto message = instance.ReadMessage();
    if (message && message->kind == InstanceMessage::Kind::Quit) quit();
  });
  if (signal_fd >= 0) {
    watch(signal_fd, [signal_fd, &quit] {
      signalfd_siginfo info{};
      if (::read(signal_fd, &info, sizeof info) == sizeof info) quit();
    });
  }
  const auto on_exception = [&root](const std::exception& e) { root.UnhandledException(e); };
  gui ? gui->Run(on_exception) : loop.Run(on_exception);
  root.StopAllRouters();
  std::fprintf(stderr, "tesser: stopped\n");
  return 0;
}

}  // namespace
}  // namespace tesser

int main(int argc, char** argv) {
  tesser::HardenProcess();
  tesser::RaiseDescriptorLimit();
  const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "tesser";
  tesser::TProxyUiMode ui_mode{};
  if (!tesser::ParseUiMode(argc, argv, ui_mode)) {
    std::fprintf(stderr, "usage: tesser [--gui | --headless]\n");
    return 2;
  }
  try {
    return tesser::Run(program, ui_mode);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tesser: %s\n", e.what());
    return 1;
  }
}
