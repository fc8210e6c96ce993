/*
 * Keeps one error record per thread, which reading removes.
 */
#include "platform/ErrorInfo.h"

namespace tesser {
namespace {

thread_local std::optional<ErrorInfo> t_error_info;

}  // namespace

void SetErrorInfo(ErrorInfo info) { t_error_info = std::move(info); }

void ClearErrorInfo() { t_error_info.reset(); }

std::optional<ErrorInfo> GetErrorInfo() {
  std::optional<ErrorInfo> taken = std::move(t_error_info);
  // A moved-from optional still holds a value; only reset empties the slot.
  t_error_info.reset();
  return taken;
}

}  // namespace tesser
