#pragma once
// The engine as the viewer's window holds it: one TTesserCrypto whose person is the Qt dialogs (or the
// given one), its envelope set, and the entropy gatherer on a Qt timer and the pointer, whose first
// bytes seed the engine.
#include <memory>

#include "crypto/GetRand.h"
#include "engine/CryptoCom.h"
#include "engine/ui/QtCursorPosition.h"
#include "engine/ui/QtEngineUi.h"
#include "engine/ui/QtPulseTimer.h"
#include "proxy/EnvelopeSet.h"

namespace tesser {

class TViewerEngine {
 public:
  // ui none: the Qt dialogs.
  explicit TViewerEngine(IEngineUi* ui);
  TViewerEngine(const TViewerEngine&) = delete;
  TViewerEngine& operator=(const TViewerEngine&) = delete;

  TTesserCrypto& Engine() { return *engine_; }
  TEnvelopeSet& Envelopes() { return *envelopes_; }

 private:
  TQtPulseTimer timer_;
  TQtCursorPosition cursor_;
  std::unique_ptr<TQtEngineUi> own_ui_;
  std::unique_ptr<TTesserCrypto> engine_;
  std::unique_ptr<TEnvelopeSet> envelopes_;
  std::unique_ptr<TGatherEntropy> gatherer_;
};

}  // namespace tesser
