#pragma once
// The engine of one control operation: the control's build of TTesserCrypto with its envelope set,
// seeded from an entropy gatherer of its own and its session opened (Open). Everything is freed with it.
#include <memory>

#include "crypto/GetRand.h"
#include "engine/CryptoCom.h"
#include "engine/SessionRecord.h"
#include "proxy/EnvelopeSet.h"

namespace tesser {

struct TControlEngine {
  explicit TControlEngine(IEngineUi* ui);
  TControlEngine(const TControlEngine&) = delete;
  TControlEngine& operator=(const TControlEngine&) = delete;

  // Whether the engine found its WS.INI.
  bool Installed() const;
  // Seeds the engine from a gatherer freed at once and opens the session with an empty record (the
  // shared logon or the logon dialog); SessionOpen says whether that succeeded.
  void Open();

  TTesserCrypto Engine;
  TEnvelopeSet Envelopes{Engine};
  TSessionRecord Session;
  bool SessionOpen = false;
};

}  // namespace tesser
