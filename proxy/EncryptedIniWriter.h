#pragma once
// Writing a value of a settings file sealed with a pass phrase, as the trust files keep theirs; the
// reading side is ReadEncryptedIniValue.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tesser {

// The value sealed by EncryptString under the pass phrase itself (no hash) with the random bytes (at
// least 20), written under the section and key. The file is replaced atomically under its lock.
void WriteEncryptedIniValue(const std::string& file, std::string_view pass_phrase, std::string_view value,
                            std::string_view section, std::string_view key,
                            std::span<const std::uint8_t> random);

}  // namespace tesser
