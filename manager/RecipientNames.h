#pragma once
// The names the recipients page shows. A key imported from mail carries the owner name its holder's
// installation gave it, often "Administrator" for every one, so recipient keys are shown under their
// first address instead: another person's key and one's own no longer look alike. Routing controls and
// keys without an address keep their names. Only the text before the first "/" changes, so the key
// reference in each name stays as it was. Raises what opening the key tables raises.
#include <string>
#include <string_view>
#include <vector>

#include "engine/CryptoMGR.h"

namespace tesser {

// The display name with its owner part replaced by the first of the addresses; unchanged when there is
// none, or when the address holds "/" or ":" (the separators of a display name).
std::string AddressedDisplayName(std::string_view display_name, std::string_view addresses);

// Each display name of the recipient tables (the shared ones or the personal ones) with its key's first
// address as its owner; a name whose key is not found stays as it is.
std::vector<std::string> AddressedRecipientNames(TTesserMGR& engine, const std::vector<std::string>& names,
                                                 bool shared);

}  // namespace tesser
