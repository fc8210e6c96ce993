/*
 * Converts between bytes and base64 text through a 24-bit group: four characters of six bits
 * against three bytes. DecodeBase64Line treats its line as complete, while TBase64Decoder carries
 * an unfinished group from one Add to the next and needs Finish after the last line. Both look
 * characters up with Base64CharValue, which throws on line breaks too, so lines must come without
 * them.
 */
#include "mail/Base64.h"

#include <algorithm>

#include "mail/MailErrors.h"
#include "platform/MessagePump.h"

namespace tesser {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Lies outside 0..63, so the fill can't be mistaken for a character's value.
constexpr std::uint8_t kFill = 255;
}  // namespace

std::uint8_t Base64CharValue(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return kFill;
  throw EInOutError("Invalid Character");
}

std::string DecodeBase64Line(std::string_view line, std::size_t maxLength) {
  ProcessMessages();
  line = line.substr(0, kMaxFieldLength);
  std::string result;
  result.reserve(line.size() / 4 * 3 + 3);
  for (std::size_t group = 0; group < line.size(); group += 4) {
    const std::size_t chars = std::min<std::size_t>(4, line.size() - group);
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      std::uint8_t value = 0;
      if (i < chars) {
        value = Base64CharValue(line[group + i]);
        if (value == kFill) value = 0;
      }
      bits = bits << 6 | value;
    }
    const std::size_t bytes = chars == 4 ? 3 : chars * 6 / 8;  // a short group: only whole bytes
    for (std::size_t i = 0; i < bytes && result.size() < maxLength; ++i)
      result.push_back(static_cast<char>(bits >> (16 - 8 * i) & 0xFF));
  }
  // Fills were decoded as zero bits above, so their bytes are taken off here: "TQ==" gives 4D 00
  // 00, and two fills leave "M".
  std::size_t fills = 0;
  while (fills < line.size() && line[line.size() - 1 - fills] == '=') ++fills;
  result.resize(result.size() - std::min(fills, result.size()));
  return result;
}

void TBase64Decoder::Add(std::string_view line, std::string& out) {
  ProcessMessages();
  out.reserve(out.size() + line.size() / 4 * 3 + 3);
  for (const char c : line) {
    std::uint8_t value = Base64CharValue(c);
    if (value == kFill) {
      ++fills_;
      value = 0;
    }
    bits_ = bits_ << 6 | value;
    if (++chars_ == 4) Emit(out);
  }
}

void TBase64Decoder::Emit(std::string& out) {
  const std::size_t whole = chars_ == 4 ? 3 : chars_ * 6 / 8;
  // "TQ==" has three whole bytes less two fills, so one is written; the min stops "====" from
  // going below zero.
  const std::size_t bytes = whole - std::min(fills_, whole);
  // Moves a short group to the top of the 24 bits, where the byte shifts expect it; a full group
  // moves by 0.
  bits_ <<= 6 * (4 - chars_);
  for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>(bits_ >> (16 - 8 * i) & 0xFF));
  bits_ = 0;
  chars_ = 0;
  fills_ = 0;
}

void TBase64Decoder::Finish(std::string& out) {
  if (chars_ > 0) Emit(out);
}

std::string EncodeBase64Bytes(std::span<const std::uint8_t> bytes, std::size_t maxLength) {
  ProcessMessages();
  std::string result;
  result.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t group = 0; group < bytes.size(); group += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - group);
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 3; ++i) bits = bits << 8 | (i < count ? bytes[group + i] : 0);
    // One more character than bytes is written: "M" gives "TQ", and the fill below makes it
    // "TQ==".
    for (std::size_t i = 0; i <= count; ++i) result.push_back(kAlphabet[bits >> (18 - 6 * i) & 0x3F]);
  }
  while (result.size() % 4 != 0) result.push_back('=');
  if (result.size() > maxLength) result.resize(maxLength);
  return result;
}

}  // namespace tesser
