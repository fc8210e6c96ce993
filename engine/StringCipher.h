#pragma once
// Short strings sealed under a pass phrase into letter text: the letter text of TSecretKey's container,
// so n bytes seal to 2 x (n + 20) letters.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

// The pass phrase used is the given one, or its SHA1Hex when hash is set. random: at least 20 bytes (R).
std::string EncryptString(std::string_view text, std::string_view pass_phrase, bool hash,
                          std::span<const std::uint8_t> random);

// Reverses EncryptString: the opened bytes up to the first zero byte. Fewer than 40 letters give "".
// A wrong pass phrase opens to meaningless text; callers compare with what they expect.
std::string DecryptString(std::string_view letters, std::string_view pass_phrase, bool hash);

// Opens a seal given in the split letter form (low and high nibble letters) to its bytes, zeros
// included. Fewer than 20 bytes open to nothing. Letters of unequal length raise ETextForm.
std::vector<std::uint8_t> DecryptLetterPairs(std::string_view low, std::string_view high,
                                             std::string_view pass_phrase, bool hash);

}  // namespace tesser
