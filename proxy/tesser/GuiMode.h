#pragma once
// tesser's GUI mode, kept apart from the headless main so that main needs no Qt: a QApplication, Qt's
// event loop driving the root loop, and the hidden server form with the tray icon. The choice between the
// modes: "--gui" and "--headless" force one; else GUI when a display is there.
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

#include "proxy/server/EventLoop.h"
#include "proxy/server/RootServer.h"

namespace tesser {

enum class TProxyUiMode { Headless, Gui };

// Reads the command line (argv[0] excluded): "--gui", "--headless" or nothing; False for anything else.
bool ParseUiMode(int argc, char** argv, TProxyUiMode& mode);

class TGuiMode {
 public:
  // Makes the QApplication; without a display the GUI runs off the screen.
  TGuiMode(TEventLoop& loop, std::chrono::milliseconds forced_period);
  ~TGuiMode();

  TRootServerHost Host();
  // The server form starts the root server and shows the icon; without a status area it says so once on
  // standard error. False as StartRootServer.
  bool Start(TRootServer& root);
  void Watch(int fd, std::function<void()> on_ready);
  void Unwatch(int fd);
  void Run(std::function<void(const std::exception&)> on_exception);
  // Safe from any thread.
  void Quit();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace tesser
