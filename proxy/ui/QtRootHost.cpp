#include "proxy/ui/QtRootHost.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <stdexcept>

namespace tesser {

// The gatherer's pulse on the Qt timer, at the forced period when there is one, and no exception of the
// pulse's work out into Qt's event loop (which cannot carry one).
class TQtRootHost::TGuardedPulse : public IPulseTimer {
 public:
  TGuardedPulse(TQtRootHost& host, std::chrono::milliseconds forced_period)
      : host_(host), forced_period_(forced_period) {}
  void Start(std::chrono::milliseconds interval, std::function<void()> tick) override {
    if (forced_period_.count() > 0) interval = forced_period_;
    host_.pulse_.Start(interval, [this, tick = std::move(tick)] { host_.Guarded(tick); });
  }
  void Stop() override { host_.pulse_.Stop(); }

 private:
  TQtRootHost& host_;
  std::chrono::milliseconds forced_period_;
};

TQtRootHost::TQtRootHost(TEventLoop& loop, std::chrono::milliseconds forced_period)
    : loop_(loop),
      guarded_pulse_(std::make_unique<TGuardedPulse>(*this, forced_period)),
      ui_(std::make_unique<TQtEngineUi>()) {}

TQtRootHost::~TQtRootHost() {
  Detach();
  notifiers_.clear();
}

TRootServerHost TQtRootHost::Host() {
  TRootServerHost host;
  host.Timer = guarded_pulse_.get();
  host.Cursor = &cursor_;
  host.MainThread = &loop_;
  host.Ui = ui_.get();
  host.Views = &views_;
  host.RequestProgramEnd = [this] { Quit(); };
  return host;
}

void TQtRootHost::Guarded(const std::function<void()>& call) {
  // Neither what call throws nor what the handler throws in turn reaches Qt's event loop.
  const auto report = [this](const std::exception& e) {
    try {
      if (on_exception_) on_exception_(e);
    } catch (...) {
    }
  };
  try {
    call();
  } catch (const std::exception& e) {
    report(e);
  } catch (...) {
    report(std::runtime_error("unknown exception"));
  }
}

void TQtRootHost::Watch(int fd, std::function<void()> on_ready) {
  auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                   [this, call = std::move(on_ready)] { Guarded(call); });
  notifiers_[fd] = std::move(notifier);
}

void TQtRootHost::Unwatch(int fd) {
  const auto found = notifiers_.find(fd);
  if (found == notifiers_.end()) return;
  // A callback may unwatch its own descriptor: the notifier goes once its signal has returned.
  found->second->setEnabled(false);
  found->second.release()->deleteLater();
  notifiers_.erase(found);
}

void TQtRootHost::Attach(std::function<void(const std::exception&)> on_exception) {
  on_exception_ = std::move(on_exception);
  loop_.BeginHosted();
  posted_ = std::make_unique<QSocketNotifier>(loop_.PostedWorkFd(), QSocketNotifier::Read);
  QObject::connect(posted_.get(), &QSocketNotifier::activated, posted_.get(),
                   [this] { Guarded([this] { loop_.RunPosted(); }); });
}

void TQtRootHost::Detach() {
  if (!posted_) return;
  posted_.reset();
  Guarded([this] { loop_.EndHosted(); });
}

void TQtRootHost::Run(std::function<void(const std::exception&)> on_exception) {
  Attach(std::move(on_exception));
  // The logon dialog may be the only window there is; its closing must not end the proxy.
  const bool quit_on_close = QApplication::quitOnLastWindowClosed();
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::exec();
  QApplication::setQuitOnLastWindowClosed(quit_on_close);
  Detach();
}

void TQtRootHost::Quit() {
  QMetaObject::invokeMethod(
      &context_, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

}  // namespace tesser
