#pragma once
// Dispatch by name for ITesserOCX: the interface's description in the type library and, slot by slot, the
// member declared there.
#include "activex/ITesserOCX.h"
#include "platform/DispatchTable.h"

namespace tesser {

const DispatchTable<ITesserOCX>& TesserOCXDispatch();

}  // namespace tesser
