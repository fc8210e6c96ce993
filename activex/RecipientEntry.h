#pragma once
// The control's recipient entries: a display name, ':' and an address ("Joe:joe@x"), or an address alone.
#include <string>
#include <string_view>

namespace tesser {

// The text before the first ':'; "" when there is none.
std::string RecipientNamePart(std::string_view entry);
// The text after the first ':'; the whole entry when there is none.
std::string RecipientAddressPart(std::string_view entry);

}  // namespace tesser
