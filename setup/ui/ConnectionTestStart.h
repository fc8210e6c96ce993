#pragma once
// After "&Finished!": the connection test over the new installation, once finishing started its proxy.
#include <memory>

#include "manager/ui/TestCons.h"
#include "setup/SetupController.h"

namespace tesser {

// The connection test's window (not shown) when the controller started the proxy; nullptr when it did not.
// Raises as TTestInstall when the installation's settings cannot be read.
std::unique_ptr<TTestInstall> ConnectionTestAfterFinishing(const TSetupController& controller);

}  // namespace tesser
