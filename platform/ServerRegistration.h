#pragma once
// What regsvr does: loads an in-process server and calls its DllRegisterServer or DllUnregisterServer.
#include <string>

namespace tesser {

struct ServerRegistrationOutcome {
  int Status = 0;       // 0 done; 3 not loaded; 4 no such entry point; 5 the entry point failed
  std::string Message;  // for a person: what was done, or why not
};

// The file is taken as given; a relative path starts at the current folder.
ServerRegistrationOutcome RegisterServerFile(const std::string& file, bool unregister);

}  // namespace tesser
