#pragma once
// Class and interface identifiers: 128-bit numbers written "{8-4-4-4-12}" in hex digits. Two texts that
// differ only in the case of their digits name the same identifier, so identifiers are compared as
// numbers, never as texts.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AsciiText.h"

namespace tesser {

struct Guid {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::array<std::uint8_t, 8> Data4{};

  friend constexpr bool operator==(const Guid&, const Guid&) = default;

  // The identifier of a text of exactly 38 characters "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", hex digits
  // in either case; nullopt for anything else.
  static constexpr std::optional<Guid> Parse(std::string_view text);

  // "{8E3E0F0A-0FCC-11CE-BCB0-B3FD0E25381A}": upper-case digits, as the registry entries are written.
  std::string Text() const;
};

// A Guid from a literal, checked when compiling: MakeGuid("{00000000-0000-0000-C000-000000000046}").
consteval Guid MakeGuid(std::string_view text);

// ---------------------------------------------------------------------------------------------------

namespace guid_detail {

constexpr bool HexRun(std::string_view text, std::size_t from, std::size_t count, std::uint64_t& value) {
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    const int digit = HexDigitValue(text[i]);
    if (digit < 0) return false;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return true;
}

}  // namespace guid_detail

constexpr std::optional<Guid> Guid::Parse(std::string_view text) {
  if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-')
    return std::nullopt;
  Guid guid;
  std::uint64_t value = 0;
  if (!guid_detail::HexRun(text, 1, 8, value)) return std::nullopt;
  guid.Data1 = static_cast<std::uint32_t>(value);
  if (!guid_detail::HexRun(text, 10, 4, value)) return std::nullopt;
  guid.Data2 = static_cast<std::uint16_t>(value);
  if (!guid_detail::HexRun(text, 15, 4, value)) return std::nullopt;
  guid.Data3 = static_cast<std::uint16_t>(value);
  constexpr std::size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (std::size_t i = 0; i < 8; ++i) {
    if (!guid_detail::HexRun(text, kByteAt[i], 2, value)) return std::nullopt;
    guid.Data4[i] = static_cast<std::uint8_t>(value);
  }
  return guid;
}

consteval Guid MakeGuid(std::string_view text) {
  const std::optional<Guid> guid = Guid::Parse(text);
  if (!guid) throw "not an identifier text";  // stops the compilation
  return *guid;
}

}  // namespace tesser
