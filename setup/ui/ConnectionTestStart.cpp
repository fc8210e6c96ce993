/*
 * Asks the controller about the proxy first, then builds a window the caller owns.
 */
#include "setup/ui/ConnectionTestStart.h"

namespace tesser {

std::unique_ptr<TTestInstall> ConnectionTestAfterFinishing(const TSetupController& controller) {
  if (!controller.ProxyStarted()) return nullptr;
  return std::make_unique<TTestInstall>();
}

}  // namespace tesser
