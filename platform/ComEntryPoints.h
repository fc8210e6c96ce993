#pragma once
// The entry points of an in-process server as a host and regsvr find them with dlsym.
#include "platform/ComResult.h"
#include "platform/Guid.h"

namespace tesser {

using DllGetClassObjectEntry = HRESULT (*)(const Guid& class_id, const Guid& iid, void** object) noexcept;
using DllCanUnloadNowEntry = HRESULT (*)() noexcept;
using DllRegisterServerEntry = HRESULT (*)() noexcept;

inline constexpr char kDllGetClassObject[] = "DllGetClassObject";
inline constexpr char kDllCanUnloadNow[] = "DllCanUnloadNow";
inline constexpr char kDllRegisterServer[] = "DllRegisterServer";
inline constexpr char kDllUnregisterServer[] = "DllUnregisterServer";

}  // namespace tesser
