#include "activex/ControlEngine.h"

#include <filesystem>

namespace tesser {
namespace {

TEngineServices ServicesFor(IEngineUi* ui) {
  TEngineServices services;
  services.Ui = ui;
  return services;
}

// An operation runs to its end without waiting for pulses: the gatherer's ring gives its start-up bytes.
class TNoPulse : public IPulseTimer {
 public:
  void Start(std::chrono::milliseconds, std::function<void()>) override {}
  void Stop() override {}
};

class TNoCursor : public ICursorPosition {
 public:
  TCursorPoint Current() const override { return {}; }
};

}  // namespace

TControlEngine::TControlEngine(IEngineUi* ui) : Engine(ServicesFor(ui)) {
  Engine.Build = TEngineBuild::Control;
}

void TControlEngine::Open() {
  {
    TNoPulse pulse;
    TNoCursor cursor;
    TGatherEntropy gatherer(pulse, cursor);
    Engine.SetSeed(gatherer.GetEntropy());
  }
  SessionOpen = Engine.OpenSession(Session);
}

bool TControlEngine::Installed() const {
  std::error_code ec;
  return !Engine.SettingsFile.empty() && std::filesystem::is_regular_file(Engine.SettingsFile, ec);
}

}  // namespace tesser
