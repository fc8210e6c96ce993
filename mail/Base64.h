#pragma once
// Base64 lines (RFC 2045 alphabet, "=" as fill).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "mail/MailText.h"

namespace tesser {

// 0..63 for the alphabet, 255 for the fill "="; EInOutError "Invalid Character" for anything else.
std::uint8_t Base64CharValue(char c);

// Decodes one line (cut to 255 characters first) to at most maxLength bytes. Each group of four gives
// three bytes; a short last group gives the whole bytes its characters carry; as many bytes as the line
// ends in "=" are dropped from the end.
std::string DecodeBase64Line(std::string_view line, std::size_t maxLength = kMaxFieldLength);

// Decodes base64 text that arrives line by line, lines of any length: a group of four may run across
// lines. Each "=" fills one place of its group and drops one byte of it.
class TBase64Decoder {
 public:
  // Appends the bytes of one more line to out. EInOutError "Invalid Character" for a character outside
  // the alphabet.
  void Add(std::string_view line, std::string& out);
  // Appends the whole bytes of a short last group (two characters give one byte, three give two).
  void Finish(std::string& out);

 private:
  void Emit(std::string& out);

  std::uint32_t bits_ = 0;
  std::size_t chars_ = 0;
  std::size_t fills_ = 0;
};

// Encodes bytes to one line, "="-filled to a multiple of four and cut at maxLength characters.
// 57 bytes give the 76-character lines of mail.
std::string EncodeBase64Bytes(std::span<const std::uint8_t> bytes, std::size_t maxLength = kMaxFieldLength);
inline std::string EncodeBase64Bytes(std::string_view bytes, std::size_t maxLength = kMaxFieldLength) {
  return EncodeBase64Bytes(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      maxLength);
}

}  // namespace tesser
