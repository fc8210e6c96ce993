#pragma once
// The desktop program's command line: [verb] path ... Item 0 is the program. A verb is one of the words
// below, exactly as written; without one the paths start at item 1 and go to the viewer. Pure apart from
// looking at the file system; never raises.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

enum class TDesktopVerb {
  None,     // add the paths to the viewer
  Encrypt,  // "ENC"
  Extract,  // "RET"
  Shred,    // "SHD"
  Sign,     // "FLX"
  Verify,   // "CKX"
  FTP,      // "FTP": the paths go to the viewer as well
};

struct TDesktopCommand {
  TDesktopVerb Verb = TDesktopVerb::None;
  std::vector<std::string> Paths;  // absolute, each one found by lstat
};

// The verb the word stands for, compared exactly; nullopt for any other word.
std::optional<TDesktopVerb> DesktopVerbOf(std::string_view word);

// Relative paths start at current_folder. A path is kept when lstat finds it, its name as given (no case
// correction). A name part holding "*" or "?" that does not exist as written stands for the first entry of
// its folder in byte order that it matches. Verb words among the paths are skipped.
TDesktopCommand ParseCommandLine(const std::vector<std::string>& items, const std::string& current_folder);

}  // namespace tesser
