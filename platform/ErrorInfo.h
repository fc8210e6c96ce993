#pragma once
// The error information of the calling thread: a failing call of an automation object leaves what went
// wrong here, and its caller reads it back after the failure result. Reading takes it: the slot is empty
// afterwards, so a later failure never shows an older text. Each library that links the platform has
// its own slot; across a library boundary the dispatch interface carries the text in its exception
// record.
#include <optional>
#include <string>

#include "platform/Guid.h"

namespace tesser {

struct ErrorInfo {
  Guid Iid;                 // the interface whose member failed
  std::string Source;       // the programmatic identifier of the object
  std::string Description;  // for a person
};

void SetErrorInfo(ErrorInfo info);
void ClearErrorInfo();
// The thread's error information, taken; nullopt when the last failure left none.
std::optional<ErrorInfo> GetErrorInfo();

}  // namespace tesser
