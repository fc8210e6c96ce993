#pragma once
// Splitting of a comma text: items are separated by commas and by blanks (any character up to the space);
// a double-quoted item keeps its blanks and commas, and "" inside it stands for one double quote.
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

std::vector<std::string> SplitCommaText(std::string_view text);

}  // namespace tesser
