#pragma once
// uuencoded lines: value 0 is the grave accent, 1 to 63 are "!" to "_".
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mail/MailText.h"

namespace tesser {

// "begin" (any case), at least nine characters, and a number in the first three characters of the rest.
bool IsUUBeginLine(std::string_view line);

// The file name of a "begin" line: after the first ten characters, the quoted text or the first word.
std::string UUBeginFileName(std::string_view line);

// Decodes one line (cut to 255 characters first) to at most maxLength bytes; its first character
// gives the byte count, and never more bytes than the line carries. EInOutError "Invalid Character"
// for a character outside the alphabet (a blank too).
std::string UUDecodeLine(std::string_view line, std::size_t maxLength = kMaxFieldLength);

// The longest data one line can describe.
inline constexpr std::size_t kMaxUULineBytes = 63;

// Encodes up to kMaxUULineBytes bytes to one line: the count character, then four characters for each
// three bytes (two or three for a short last group, no fill). 45 bytes give the 61-character mail line.
std::string UUEncodeLine(std::span<const std::uint8_t> bytes);
inline std::string UUEncodeLine(std::string_view bytes) {
  return UUEncodeLine(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace tesser
