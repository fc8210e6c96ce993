/*
 * Picks GUI or headless running and keeps Qt behind one pointer, so callers meet no Qt type. The
 * constructor builds the application and then the host that joins Qt to the root loop; Start adds
 * the form that brings up the root server. Watch, Unwatch, Run and Quit hand over to that host.
 */
#include "proxy/tesser/GuiMode.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/CommandRunner.h"
#include "proxy/ui/QtRootHost.h"
#include "proxy/ui/ServerForm.h"

namespace tesser {

bool ParseUiMode(int argc, char** argv, TProxyUiMode& mode) {
  mode = HasDisplay() ? TProxyUiMode::Gui : TProxyUiMode::Headless;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The last option wins: "--gui --headless" gives Headless. On False, mode may already have
    // changed.
    if (arg == "--gui")
      mode = TProxyUiMode::Gui;
    else if (arg == "--headless")
      mode = TProxyUiMode::Headless;
    else
      return false;
  }
  return true;
}

struct TGuiMode::Parts {
  Parts(TEventLoop& loop, std::chrono::milliseconds forced_period)
      : app(argc, argv), host(loop, forced_period) {}

  // Order matters: QApplication keeps references to argc and argv, so they must be built before
  // app and outlive it. The host follows app.
  int argc = 1;
  char name[8] = "tesser";
  char* argv[2] = {name, nullptr};
  QApplication app;
  TQtRootHost host;
  std::unique_ptr<TServerForm> form;
};

namespace {

// Qt needs somewhere to draw: without a display (a forced --gui) it draws off the screen.
std::chrono::milliseconds PrepareQt(std::chrono::milliseconds period) {
  // Must run before QApplication reads the variable, hence the call inside the constructor's
  // arguments. A value already set is kept.
  if (!HasDisplay() && std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return period;
}

}  // namespace

TGuiMode::TGuiMode(TEventLoop& loop, std::chrono::milliseconds forced_period)
    : parts_(std::make_unique<Parts>(loop, PrepareQt(forced_period))) {
  QApplication::setApplicationName(QStringLiteral("TesserMail"));
}

TGuiMode::~TGuiMode() {
  if (parts_) parts_->form.reset();
}

TRootServerHost TGuiMode::Host() { return parts_->host.Host(); }

bool TGuiMode::Start(TRootServer& root) {
  parts_->form = std::make_unique<TServerForm>(root);
  if (!parts_->form->FormCreate()) return false;
  if (!TTrayIcon::StatusAreaAvailable())
    std::fprintf(stderr, "tesser: no system tray to show the icon in; serving without it\n");
  return true;
}

void TGuiMode::Watch(int fd, std::function<void()> on_ready) { parts_->host.Watch(fd, std::move(on_ready)); }

void TGuiMode::Unwatch(int fd) { parts_->host.Unwatch(fd); }

void TGuiMode::Run(std::function<void(const std::exception&)> on_exception) {
  parts_->host.Run(std::move(on_exception));
}

void TGuiMode::Quit() { parts_->host.Quit(); }

}  // namespace tesser
