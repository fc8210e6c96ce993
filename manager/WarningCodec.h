#pragma once
// The plain-message warning of a policy as the users file keeps it: WarningPlain holds the lines each
// between double quotes, separated by commas (the proxy splits it back by the same rule), and
// WarningHTML the same lines as "<DIV>" blocks. Pure functions; never raise.
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

// The memo's text as lines: split at LF, a CR before it dropped. An empty text is one empty line.
std::vector<std::string> MemoLines(std::string_view text);

// Each line between double quotes, joined by ","; a result without any comma gets one appended, so a
// one-line warning keeps its quotes in the users file (which strips one enclosing pair on reading).
std::string EncodeWarningPlain(const std::vector<std::string>& lines);
// "<DIV>" + line + "</DIV>" for each line, without separators.
std::string EncodeWarningHTML(const std::vector<std::string>& lines);
// For display: every dq "," dq becomes a line break ("\n"), then every other double quote goes.
std::string DecodeWarning(std::string_view plain);

}  // namespace tesser
