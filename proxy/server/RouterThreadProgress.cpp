// What the main thread's pulse does for a router: keep-alive texts to a side that waits for the engine,
// and the two progress windows.
#include <cstdio>

#include "platform/DateTime.h"
#include "proxy/CryptoForm.h"
#include "proxy/server/RouterThread.h"

namespace tesser {

void TRouterThread::StartHold(Hold& hold, int ticks, std::string text) {
  std::lock_guard lock(hold_mutex_);
  hold.text = std::move(text);
  hold.ticks = ticks;
  hold.counter = 0;
  hold.sent = 0;
  hold.on = true;
}

void TRouterThread::StopHold(Hold& hold) {
  // HoldTick sends while it holds this lock, so none of its texts is in flight afterwards.
  std::lock_guard lock(hold_mutex_);
  hold.on = false;
}

int TRouterThread::HoldServerSent() {
  std::lock_guard lock(hold_mutex_);
  return hold_server_.sent;
}

void TRouterThread::HoldTick() {
  std::lock_guard lock(hold_mutex_);
  for (Hold* hold : {&hold_client_, &hold_server_}) {
    if (!hold->on || ++hold->counter <= hold->ticks) continue;
    hold->counter = 0;
    const bool client = hold == &hold_client_;
    WriteRouterLog(3, client ? "< HOLD CLIENT:" + hold->text : "> HOLD SERVER: " + hold->text);
    Socket& socket = client ? client_ : server_;
    if (!(client ? client_open_ : server_open_)) continue;
    try {
      // Skipped rather than wait: the pulse must not stand still behind a slow peer.
      if (socket.TrySend(hold->text, HoldSendTimeout))
        ++hold->sent;
      else
        WriteRouterLog(3, "HOLD skipped");
    } catch (const std::exception& e) {
      WriteRouterLog(3, std::string("HOLD failed: ") + e.what());
    }
  }
}

void TRouterThread::SetCommunication(bool active, int percent) {
  std::lock_guard lock(progress_mutex_);
  if (!active) {
    // The transfer is over: the next update releases the window.
    if (progress_.comm_active) progress_.comm_done = true;
    return;
  }
  if (!progress_.comm_active) {
    progress_.comm_start = Now();
    progress_.comm_done = false;
  }
  if (active) progress_.comm_active = true;
  progress_.comm_percent = percent;
}

void TRouterThread::EngineProgress(TTesserCrypto& engine) {
  {
    std::lock_guard lock(progress_mutex_);
    progress_.engine = engine.Progress;
    progress_.show = engine.ShowProgress;
  }
  // The engine works in this thread: a side that closes meanwhile is noticed here.
  if (engine_busy_.load()) NoticePeerCloses();
}

void TRouterThread::UpdateProgressForms() {
  std::lock_guard lock(progress_mutex_);
  if (!progress_.show) return;
  UpdateCryptoForm(progress_.engine, progress_.show, crypto_view_, host_.Views);
  if (progress_.comm_active) {
    if (progress_.comm_done) {
      comm_view_.reset();
      progress_.comm_active = false;
      progress_.comm_done = false;
    } else {
      if (!comm_view_ && host_.Views) comm_view_ = host_.Views->CreateCommView();
      if (comm_view_) {
        if (progress_.comm_percent == -1)
          comm_view_->SetProgress("Size Unknown", -1);
        else
          comm_view_->SetProgress("", progress_.comm_percent);
        const auto seconds = static_cast<long long>((Now() - progress_.comm_start) * 86400.0 + 0.5);
        char elapsed[64];
        std::snprintf(elapsed, sizeof elapsed, "Time Ellapsed %02lld(min)%02lld(sec)", (seconds / 60) % 60,
                      seconds % 60);
        comm_view_->SetElapsed(elapsed);
        comm_view_->Show();
      }
    }
  }
}

void TRouterThread::FreeProgressForms() {
  std::lock_guard lock(progress_mutex_);
  crypto_view_.reset();
  comm_view_.reset();
}

}  // namespace tesser
