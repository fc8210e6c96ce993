#pragma once
// The type information object that IDispatch::GetTypeInfo gives: the description of one interface of a
// type library. The descriptions belong to the library that made the object, which stays loaded while
// the object lives.
#include "platform/Dispatch.h"

namespace tesser {

// S_OK with the only reference in *info, or the failure with *info null.
HRESULT CreateTypeInfo(const TypeLibraryDescription& library, const InterfaceDescription& described,
                       ITypeInfo** info) noexcept;

}  // namespace tesser
