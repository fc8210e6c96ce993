#pragma once
// The proxy's main thread in a Qt program: Qt's event loop drives the root loop. Every descriptor the
// program watches (listeners, the single-instance socket, signals) and the loop's posted-work descriptor
// get a QSocketNotifier, so work the routers hand to the main thread (the logon dialog, progress windows)
// runs on the Qt main thread, also while a modal dialog waits. The entropy gatherer ticks on a QTimer and
// samples the pointer, the engine's person answers through Qt dialogs, and routers show Qt progress
// windows. Needs a QApplication; main thread only, but Quit, which any thread may call.
#include <QObject>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "engine/ui/QtCursorPosition.h"
#include "engine/ui/QtEngineUi.h"
#include "engine/ui/QtPulseTimer.h"
#include "proxy/server/EventLoop.h"
#include "proxy/server/RootServer.h"
#include "proxy/ui/ProgressForms.h"

class QSocketNotifier;

namespace tesser {

class TQtRootHost {
 public:
  // A non-zero period replaces the one the gatherer asks for (tests of the whole program run it fast).
  explicit TQtRootHost(TEventLoop& loop, std::chrono::milliseconds forced_period = {});
  ~TQtRootHost();
  TQtRootHost(const TQtRootHost&) = delete;
  TQtRootHost& operator=(const TQtRootHost&) = delete;

  // The root server's host: this pulse, pointer, person, progress windows and main thread; the remote
  // unload line ends Run.
  TRootServerHost Host();

  // Calls on_ready on the main thread whenever fd is readable.
  void Watch(int fd, std::function<void()> on_ready);
  void Unwatch(int fd);

  // Qt's event loop runs the root loop's posted work from now on; what escapes a callback, a pulse or
  // posted work goes to on_exception. Detach ends that, and the root loop takes no more work.
  void Attach(std::function<void(const std::exception&)> on_exception);
  void Detach();
  // Attach, Qt's event loop until Quit (closing a last window does not end it), Detach.
  void Run(std::function<void(const std::exception&)> on_exception);
  // Ends Run; safe from any thread, also before Run.
  void Quit();

  const TQtPulseTimer& PulseTimer() const { return pulse_; }
  TQtEngineUi& Ui() { return *ui_; }

 private:
  class TGuardedPulse;
  void Guarded(const std::function<void()>& call);

  TEventLoop& loop_;
  TQtPulseTimer pulse_;
  std::unique_ptr<TGuardedPulse> guarded_pulse_;
  TQtCursorPosition cursor_;
  std::unique_ptr<TQtEngineUi> ui_;
  TQtProgressViews views_;
  std::map<int, std::unique_ptr<QSocketNotifier>> notifiers_;
  std::unique_ptr<QSocketNotifier> posted_;
  std::function<void(const std::exception&)> on_exception_;
  QObject context_;  // Quit's queued call dies with us
};

}  // namespace tesser
