#pragma once
// The one failure of the set-up routines: its text says what was wrong and is shown to the person as it is.
#include "platform/Exception.h"

namespace tesser {

TM_DECLARE_EXCEPTION(ESetupError, Exception);

}  // namespace tesser
