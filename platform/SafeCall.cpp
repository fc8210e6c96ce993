/*
 * Runs a callback and reports its outcome as an HRESULT, clearing old error information first.
 */
#include "platform/SafeCall.h"

#include <exception>
#include <new>

#include "platform/ErrorInfo.h"

namespace tesser {

HRESULT SafeCall(const Guid& iid, const std::string& source, const std::function<void()>& body) noexcept {
  HRESULT result = E_FAIL;
  std::string text;
  try {
    ClearErrorInfo();
    body();
    return S_OK;
  } catch (const std::bad_alloc& e) {
    result = E_OUTOFMEMORY;
    text = e.what();
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "Unknown failure";
  }
  // An exception escaping a noexcept function ends the process, so failing to record the text is
  // swallowed and the caller still gets result.
  try {
    SetErrorInfo({iid, source, std::move(text)});
  } catch (...) {
  }
  return result;
}

}  // namespace tesser
