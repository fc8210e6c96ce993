// regsvr [/s] [/u] <file>: registers the in-process server in the file (its DllRegisterServer), or with /u
// unregisters it. Status 0 when done, else non-zero with the reason on standard error; /s prints nothing.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/AsciiText.h"
#include "platform/ServerRegistration.h"

int main(int argc, char** argv) {
  bool silent = false;
  bool unregister = false;
  std::string file;
  bool usage_error = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view item = argv[i];
    if (tesser::SameTextAscii(item, "/s"))
      silent = true;
    else if (tesser::SameTextAscii(item, "/u"))
      unregister = true;
    else if (file.empty() && !item.empty())
      file = item;  // anything else is the file: an absolute path begins with "/" as well
    else
      usage_error = true;
  }
  if (usage_error || file.empty()) {
    if (!silent) std::fprintf(stderr, "usage: regsvr [/s] [/u] <file>\n");
    return 2;
  }
  const tesser::ServerRegistrationOutcome outcome = tesser::RegisterServerFile(file, unregister);
  if (!silent) std::fprintf(outcome.Status == 0 ? stdout : stderr, "%s\n", outcome.Message.c_str());
  return outcome.Status;
}
