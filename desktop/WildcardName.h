#pragma once
// File-name patterns as the shell's file search knows them: "*" stands for any run of characters, "?" for
// one; every other character, "[" too, stands for itself. Bytes compare exactly.
#include <string_view>

namespace tesser {

bool HasWildcard(std::string_view name);

// "*.*" matches every name, as it does in the shell's searches.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

}  // namespace tesser
