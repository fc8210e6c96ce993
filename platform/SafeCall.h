#pragma once
// The guard around a member of an automation object: an exception that leaves the body becomes E_FAIL
// (E_OUTOFMEMORY when memory ran out) with its text as the thread's error information, so no exception
// crosses the interface; a body that returns gives S_OK.
#include <functional>
#include <string>

#include "platform/ComResult.h"
#include "platform/Guid.h"

namespace tesser {

HRESULT SafeCall(const Guid& iid, const std::string& source, const std::function<void()>& body) noexcept;

}  // namespace tesser
