#pragma once
// Command texts as the registry keeps them ("Shell\Open\Command", "UninstallString", the Run value): one
// line that a reader splits by the Windows command-line rules. A path holding a blank or a double quote
// goes in double quotes, a quote inside it and the backslashes before one escaped with backslashes, so the
// text splits back into exactly that path.
#include <string>
#include <string_view>

namespace tesser {

// The argument as it stands in a command text: itself when it needs no quotes, else quoted.
std::string CommandTextArgument(std::string_view argument);

}  // namespace tesser
