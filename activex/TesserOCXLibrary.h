#pragma once
// The type library TesserOCX: the control's interface, its events and its class, as hosts and
// registration read them.
#include "platform/Guid.h"
#include "platform/TypeDescription.h"

namespace tesser {

inline constexpr Guid kTesserOCXLibraryId = MakeGuid("{EDAB5180-95CC-11D2-84DB-00AA005D58EE}");
inline constexpr Guid kTesserOCXClass = MakeGuid("{EDAB5183-95CC-11D2-84DB-00AA005D58EE}");
inline constexpr char kTesserOCXProgId[] = "TesserOCX.TesserOCX";
inline constexpr char kTesserOCXFileName[] = "TesserOCX.ocx";

const TypeLibraryDescription& TesserOCXLibrary();

}  // namespace tesser
