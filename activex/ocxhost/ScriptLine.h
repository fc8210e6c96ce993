#pragma once
// One line of an ocxhost script: a member and its arguments ("AddRecipient 1 \"Bob:bob@b.test\""), a
// property put ("subject = \"Hello\""), a bare name (a get or a call without arguments), or
// "copy <member> \"<file>\"". Arguments are integers or strings in double quotes with \" \\ \r \n.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Variant.h"

namespace tesser {

struct TScriptLine {
  enum class Kind { Call, Put, Copy } kind = Kind::Call;
  std::string name;
  std::vector<Variant> args;  // a put's value; a copy's file name
};

// The line read; nullopt with the reason in why when it is not one. Lines longer than kMaxScriptLine are
// refused.
inline constexpr std::size_t kMaxScriptLine = 1 << 20;
std::optional<TScriptLine> ParseScriptLine(std::string_view line, std::string& why);

}  // namespace tesser
