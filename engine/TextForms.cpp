/*
 * Turns bytes into letters or hex digits, and letters back into bytes. Letter forms take the low
 * nibble first and hex the high one, so the two are not interchangeable. Both letter decoders go
 * through LetterPair, which accepts any character, so damaged letters give wrong bytes and no
 * error.
 */
#include "engine/TextForms.h"

#include <algorithm>

#include "platform/SHA1.h"

namespace tesser {

std::string BytesToLetterText(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // Low nibble first: 0x4B becomes "LE", L for 11 and E for 4.
    text.push_back(static_cast<char>('A' + (b & 15)));
    text.push_back(static_cast<char>('A' + (b >> 4)));
  }
  return text;
}

std::string BytesToLetterText(std::string_view bytes) {
  return BytesToLetterText({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

namespace {
std::uint8_t LetterPair(char low, char high) {
  // "LE" gives 11 + 16 x 4 = 75, or 0x4B again. The casts keep characters above 127 from counting
  // as negative where char is signed; the mask wraps what falls outside a byte, so "@A" gives -1
  // and then 255.
  const int value = (static_cast<unsigned char>(low) - 65) + 16 * (static_cast<unsigned char>(high) - 65);
  return static_cast<std::uint8_t>(value & 0xFF);
}
}  // namespace

std::vector<std::uint8_t> LetterTextToBytes(std::string_view letters) {
  // Halving rounds down, which keeps index 2 * i + 1 inside the text: 5 letters give 2 bytes.
  std::vector<std::uint8_t> bytes(letters.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = LetterPair(letters[2 * i], letters[2 * i + 1]);
  return bytes;
}

void LetterPairsToStream(Stream& stream, std::string_view low, std::string_view high) {
  // Checked before anything is written, and it also keeps high[i] in range below.
  if (low.size() != high.size()) throw ETextForm("Letter pairs of unequal length");
  std::vector<std::uint8_t> bytes(low.size());
  for (std::size_t i = 0; i < low.size(); ++i) bytes[i] = LetterPair(low[i], high[i]);
  stream.WriteBuffer(bytes.data(), bytes.size());
}

void BytesToLetterPairs(std::span<const std::uint8_t> bytes, std::string& low, std::string& high) {
  low.assign(bytes.size(), 'A');
  high.assign(bytes.size(), 'A');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    low[i] = static_cast<char>('A' + (bytes[i] & 15));
    high[i] = static_cast<char>('A' + (bytes[i] >> 4));
  }
}

std::string BytesToUpperHex(std::span<const std::uint8_t> bytes, int last_index) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // Must precede the cast: -2 would turn into a huge count and yield all the bytes.
  if (last_index < 0) return hex;
  // last_index is inclusive, so 3 gives 4 bytes and 8 digits; an index past the end stops at the
  // last byte.
  const std::size_t count = std::min(bytes.size(), static_cast<std::size_t>(last_index) + 1);
  hex.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    hex.push_back(kDigits[bytes[i] >> 4]);
    hex.push_back(kDigits[bytes[i] & 15]);
  }
  return hex;
}

std::string BytesToUpperHex(std::span<const std::uint8_t> bytes) {
  return BytesToUpperHex(bytes, static_cast<int>(bytes.size()) - 1);
}

std::string SHA1Hex(std::string_view text) { return BytesToUpperHex(ComputeSHA1(text)); }

}  // namespace tesser
