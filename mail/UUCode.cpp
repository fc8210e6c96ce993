/*
 * Turns single lines of uuencoded text into bytes and back, and recognises the "begin" line that
 * precedes them. Both directions work in groups of three bytes, held as 24 bits and split into
 * four values of six bits. Both also run the message pump once for each line.
 */
#include "mail/UUCode.h"

#include <algorithm>
#include <stdexcept>

#include "mail/MailErrors.h"
#include "platform/MessagePump.h"

namespace tesser {
namespace {

std::uint8_t UUCharValue(char c) {
  if (c == '`') return 0;
  if (c >= '!' && c <= '_') return static_cast<std::uint8_t>(c - 32);
  throw EInOutError("Invalid Character");
}

// Zero would be a blank by the plain sum, so it is written as the grave accent instead.
char UUChar(std::uint32_t value) { return value == 0 ? '`' : static_cast<char>(value + 32); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The class library's integer conversion: an optional sign and at least one digit.
bool IsInteger(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

}  // namespace

bool IsUUBeginLine(std::string_view line) {
  if (line.size() < 9 || UpperCase(line.substr(0, 5)) != "BEGIN") return false;
  // Blanks are trimmed before the three characters are taken: "BEGIN   12" leaves "12", which
  // passes, while "beginning" leaves "nin", which does not.
  return IsInteger(TrimView(line.substr(5)).substr(0, 3));
}

std::string UUBeginFileName(std::string_view line) {
  if (line.size() <= 10) return {};
  std::string_view rest = line.substr(10);
  if (rest.front() == '"') {
    rest.remove_prefix(1);
    const std::size_t close = rest.find('"');
    return close == std::string_view::npos ? std::string() : std::string(rest.substr(0, close));
  }
  return std::string(rest.substr(0, rest.find(' ')));
}

std::string UUDecodeLine(std::string_view line, std::size_t maxLength) {
  ProcessMessages();
  line = line.substr(0, kMaxFieldLength);
  if (line.empty()) return {};
  const std::size_t count = UUCharValue(line[0]);
  std::string result;
  // In "#0V%T" the values 16, 54, 5 and 52 join to 0x436174, which is "Cat". Characters missing
  // from a last group count as zero bits.
  for (std::size_t group = 1; group < line.size(); group += 4) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i)
      bits = bits << 6 | (group + i < line.size() ? UUCharValue(line[group + i]) : 0);
    for (int shift = 16; shift >= 0; shift -= 8) result.push_back(static_cast<char>(bits >> shift & 0xFF));
  }
  // A count larger than the data, as in "M0V%T", is held to the bytes decoded.
  result.resize(std::min({result.size(), count, maxLength}));
  return result;
}

std::string UUEncodeLine(std::span<const std::uint8_t> bytes) {
  // 64 + 32 is the code of the grave accent, so a count of 64 would read as zero.
  if (bytes.size() > kMaxUULineBytes) throw std::length_error("UUEncodeLine: more than 63 bytes");
  ProcessMessages();
  std::string line(1, UUChar(static_cast<std::uint32_t>(bytes.size())));
  for (std::size_t group = 0; group < bytes.size(); group += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - group);
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 3; ++i) bits = bits << 8 | (i < count ? bytes[group + i] : 0);
    for (std::size_t i = 0; i <= count; ++i) line.push_back(UUChar(bits >> (18 - 6 * i) & 0x3F));
  }
  return line;
}

}  // namespace tesser
