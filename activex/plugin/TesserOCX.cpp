// The library "TesserOCX.ocx": the control's class, made by its factory, with its type library and the
// entries of a control, behind the four entry points of an in-process server.
#include <vector>

#include "activex/TesserOCX.h"
#include "activex/TesserOCXLibrary.h"
#include "platform/ComServer.h"

namespace tesser {
namespace {

std::vector<ComClass> TesserOCXClasses() {
  // No threading model: the control is called on its host's thread only.
  return {{kTesserOCXClass, kTesserOCXProgId, "TesserOCX", "", CreateTesserOCX, &TesserOCXLibrary(), ComControl{}}};
}

}  // namespace
}  // namespace tesser

using tesser::TesserOCXClasses;
TM_COM_SERVER_ENTRY_POINTS(TesserOCXClasses)
