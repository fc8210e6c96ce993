#include "mail/HeaderWords.h"

#include <algorithm>
#include <optional>

#include "mail/Base64.h"
#include "mail/MailText.h"
#include "mail/QuotedPrintable.h"

namespace tesser {
namespace {

bool IsEncodingLetter(char c) { return c == 'B' || c == 'b' || c == 'Q' || c == 'q'; }

// The "?=" that closes a word opened at start, skipping a "?B?=" or "?Q?=" that only marks the encoding
// before an encoded text beginning with "=".
std::size_t FindWordEnd(std::string_view text, std::size_t start) {
  std::size_t at = start + 2;
  while ((at = text.find("?=", at)) != std::string_view::npos) {
    const bool marker = text[at - 2] == '?' && IsEncodingLetter(text[at - 1]);
    if (!marker) return at;
    ++at;
  }
  return std::string_view::npos;
}

// The decoded text of the inside of a word ("charset?letter?text"), or nothing when it cannot be read.
// Strict reads it as RFC 2047 does: "_" in a Q text is a blank, and the text has no length limit.
std::optional<std::string> DecodeWord(std::string_view inner, bool strict) {
  const std::size_t mark = inner.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  const std::string_view rest = inner.substr(mark + 1);
  if (rest.size() < 2 || rest[1] != '?') return std::nullopt;
  const std::string_view encoded = rest.substr(2);
  std::string decoded;
  try {
    if ((rest[0] == 'B' || rest[0] == 'b') && strict) {
      TBase64Decoder base64;
      base64.Add(encoded, decoded);
      base64.Finish(decoded);
    } else if (rest[0] == 'B' || rest[0] == 'b') {
      decoded = DecodeBase64Line(encoded);
    } else if (rest[0] == 'Q' || rest[0] == 'q') {
      std::string text(encoded);
      if (strict) std::replace(text.begin(), text.end(), '_', ' ');
      decoded = DecodeQPText(text, strict ? text.size() : kMaxFieldLength);
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  for (char& c : decoded)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return decoded;
}

}  // namespace

std::string DecodeHeaderWords(std::string_view value) {
  std::string out;
  bool decodedAny = false;
  std::size_t pos = 0;
  // One pass; the text already written only grows, so stop once it is full.
  while (out.size() < kMaxFieldLength) {
    const std::size_t start = value.find("=?", pos);
    if (start == std::string_view::npos) break;
    const std::size_t end = FindWordEnd(value, start);
    if (end == std::string_view::npos) break;
    const std::optional<std::string> decoded = DecodeWord(value.substr(start + 2, end - start - 2), false);
    if (!decoded) {
      out.append(value.substr(pos, end + 2 - pos));
      pos = end + 2;
      continue;
    }
    out.append(value.substr(pos, start - pos));
    out.append(*decoded);
    decodedAny = true;
    pos = end + 2;
    while (pos < value.size() && static_cast<unsigned char>(value[pos]) <= ' ') ++pos;
  }
  if (out.size() < kMaxFieldLength) {
    const std::string_view tail = value.substr(std::min(pos, value.size()));
    // Only what fits: the value may be as long as the message.
    out.append((decodedAny ? TrimRightView(tail) : tail).substr(0, kMaxFieldLength - out.size()));
  }
  if (decodedAny)
    for (char& c : out)
      if (c == '_') c = ' ';
  if (out.size() > kMaxFieldLength) out.resize(kMaxFieldLength);
  return out;
}

std::string DecodeParamWords(std::string_view value) {
  std::string out;
  std::size_t pos = 0;
  bool afterWord = false;
  while (true) {
    const std::size_t start = value.find("=?", pos);
    if (start == std::string_view::npos) break;
    const std::size_t end = FindWordEnd(value, start);
    if (end == std::string_view::npos) break;
    const std::optional<std::string> decoded = DecodeWord(value.substr(start + 2, end - start - 2), true);
    const std::string_view between = value.substr(pos, start - pos);
    // Blanks that only separate two encoded words are not part of the text.
    if (!(decoded && afterWord && TrimView(between).empty())) out.append(between);
    if (decoded) {
      out.append(*decoded);
    } else {
      out.append(value.substr(start, end + 2 - start));
    }
    afterWord = decoded.has_value();
    pos = end + 2;
  }
  out.append(value.substr(std::min(pos, value.size())));
  return out;
}

}  // namespace tesser
