/*
 * Converts a signing time between its number, its stored text and its displayed date, and supplies
 * the header lines of a new signature file. The stored form has a fixed layout, so the standard
 * exponent is rewritten by hand.
 */
#include "desktop/SignatureFormat.h"

#include <charconv>
#include <cmath>

namespace tesser {
namespace {

constexpr int kTimeDigits = 14;  // after the point: fifteen significant digits
constexpr std::size_t kExponentDigits = 4;

}  // namespace

const std::vector<std::string>& SignatureHeaderLines() {
  static const std::vector<std::string> lines = {
      "TesserMail Desktop signature file",
      "The following data is used by TesserMail desktop to verify the contents",
      "of the associated file.",
  };
  return lines;
}

// For example, 1.5 comes from to_chars as "1.50000000000000e+00"; the exponent digits "00" are
// padded to "0000", giving "1.50000000000000E+0000".
std::string SignatureTimeText(TDateTime time) {
  // to_chars never looks at the locale, so a comma-decimal LC_NUMERIC cannot creep in.
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, time, std::chars_format::scientific, kTimeDigits);
  if (error != std::errc()) return "0.00000000000000E+0000";
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  // Infinity and NaN have no exponent and are returned as they are; ParseSignatureTime refuses
  // such a text.
  if (e == std::string_view::npos || e + 2 > text.size()) return std::string(text);
  std::string exponent(text.substr(e + 2));
  if (exponent.size() < kExponentDigits) exponent.insert(0, kExponentDigits - exponent.size(), '0');
  return std::string(text.substr(0, e)) + "E" + text[e + 1] + exponent;
}

std::optional<TDateTime> ParseSignatureTime(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
  // from_chars stops quietly at the first character it cannot use, so the end is compared as well:
  // "1.5x" is refused, not read as 1.5.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string SignatureDateText(TDateTime time) {
  std::string text;
  try {
    text = FormatDateTime("dd mmm yyyy hh:nn:ss", time);
  } catch (const EConvertError&) {
    return {};  // a time no calendar holds, read from a file
  }
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace tesser
