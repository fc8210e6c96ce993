#pragma once
// The text forms in which the engine keeps bytes in settings files, tables and mail headers:
// letter text (two letters "A".."P" a byte, low nibble first), the split letter form (low and high
// letters in two strings), upper-case hex, and the SHA-1 hex of a string.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace tesser {

TM_DECLARE_EXCEPTION(ETextForm, Exception);

std::string BytesToLetterText(std::span<const std::uint8_t> bytes);
std::string BytesToLetterText(std::string_view bytes);

// Decodes two letters a byte from the start; a trailing single letter is ignored. Letters are not
// checked: one outside "A".."P" yields its arithmetic value modulo 256.
std::vector<std::uint8_t> LetterTextToBytes(std::string_view letters);

// Appends length(low) bytes, byte i = (low[i] - 65) + 16 x (high[i] - 65) modulo 256. Strings of unequal
// length raise ETextForm and append nothing.
void LetterPairsToStream(Stream& stream, std::string_view low, std::string_view high);

// The split letter form of bytes: low holds the letter of each byte's low nibble, high of its high one.
void BytesToLetterPairs(std::span<const std::uint8_t> bytes, std::string& low, std::string& high);

// Upper-case hex of bytes 0..last_index.
std::string BytesToUpperHex(std::span<const std::uint8_t> bytes, int last_index);
std::string BytesToUpperHex(std::span<const std::uint8_t> bytes);

// The 40-character upper-case hex of the SHA-1 of the text's bytes.
std::string SHA1Hex(std::string_view text);

}  // namespace tesser
