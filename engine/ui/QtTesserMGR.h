#pragma once
// The manager's engine as a Qt program makes it: its entropy gatherer ticks on a 100 ms QTimer of the
// thread that made the engine and samples the screen's cursor, and a person answers through the Qt
// dialogs. The manager, the set-up program and the desktop program make their engine here, on the main
// thread.
#include <memory>

#include "engine/CryptoMGR.h"
#include "engine/ui/QtCursorPosition.h"
#include "engine/ui/QtEngineUi.h"
#include "engine/ui/QtPulseTimer.h"

namespace tesser {

namespace detail {

// What the engine runs on; a base of TQtTesserMGR, so that it is made before the engine starts the
// gatherer on it and freed after the engine has stopped it.
struct TQtMgrInputs {
  TQtMgrInputs(TMgrFlavour flavour, IEngineUi* ui);

  TQtPulseTimer pulse_timer;
  TQtCursorPosition cursor;
  std::unique_ptr<TQtEngineUi> own_ui;  // when the program brought none
  IEngineUi* ui;
};

}  // namespace detail

class TQtTesserMGR final : private detail::TQtMgrInputs, public TTesserMGR {
 public:
  // Without a person in the services the engine gets the Qt dialogs of its own, with the logon of its
  // program: the desktop's waits without limit, the others time out.
  explicit TQtTesserMGR(TMgrFlavour flavour = TMgrFlavour::Manager, TEngineServices services = {});

  const TQtPulseTimer& PulseTimer() const { return pulse_timer; }
};

}  // namespace tesser
