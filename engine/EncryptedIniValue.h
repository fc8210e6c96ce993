#pragma once
// Values of settings files sealed with a pass phrase (the trust files seal theirs with the database
// secret). A missing key, or the text "NONE", means that there is no entry.
#include <string>
#include <string_view>

namespace tesser {

inline constexpr std::size_t EncryptedIniValueLength = 20;

// 1, with value untouched, when there is no entry. Otherwise 0 and value := the first 20 characters
// the sealed text opens to (no hash of the pass phrase). A wrong pass phrase opens to other text, a
// value too short to be sealed to "": callers compare with what they expect.
int ReadEncryptedIniValue(const std::string& file, std::string_view pass_phrase, std::string& value,
                          std::string_view section, std::string_view key);

}  // namespace tesser
