#include "mail/MimeParams.h"

#include <map>
#include <vector>

#include "mail/HeaderWords.h"
#include "mail/MailText.h"

namespace tesser {
namespace {

// Continued values beyond this many pieces are not read (RFC 2231 numbers them without a limit).
constexpr std::size_t kMaxPieces = 1000;

struct Param {
  std::string attribute;  // lower case
  std::string value;      // unquoted
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The parameters after the first ";". A quoted value may hold ";"; "\\" and "\"" are its only escapes,
// so a Windows path keeps its backslashes.
std::vector<Param> Params(std::string_view text) {
  std::vector<Param> params;
  std::size_t at = text.find(';');
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ';' || IsBlank(text[at]))) ++at;
    const std::size_t nameEnd = text.find_first_of("=;", at);
    const std::string attribute = LowerCase(TrimView(text.substr(at, nameEnd - at)));
    if (nameEnd == std::string_view::npos) break;
    at = nameEnd;
    if (text[at] == ';') continue;
    ++at;
    while (at < text.size() && IsBlank(text[at])) ++at;
    std::string value;
    if (at < text.size() && text[at] == '"') {
      for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\' && at + 1 < text.size() && (text[at + 1] == '\\' || text[at + 1] == '"')) ++at;
        value.push_back(text[at]);
      }
      at = text.find(';', at);  // what follows the closing quote up to the next ";" is not part of it
    } else {
      const std::size_t end = text.find(';', at);
      value = Trim(text.substr(at, end - at));
      at = end;
    }
    params.push_back({attribute, std::move(value)});
  }
  return params;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" as the byte it names; a "%" without two hexadecimal digits stays.
std::string PercentDecoded(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  return bytes;
}

// An extended value without its leading "charset'language'".
std::string_view WithoutCharset(std::string_view value) {
  const std::size_t first = value.find('\'');
  if (first == std::string_view::npos) return value;
  const std::size_t second = value.find('\'', first + 1);
  return second == std::string_view::npos ? value : value.substr(second + 1);
}

// The piece number of "name*N" or "name*N*", or -1 for another attribute.
int PieceNumber(std::string_view attribute, std::string_view name, bool& encoded) {
  if (attribute.size() <= name.size() + 1 || !attribute.starts_with(name) || attribute[name.size()] != '*')
    return -1;
  std::string_view digits = attribute.substr(name.size() + 1);
  encoded = digits.ends_with('*');
  if (encoded) digits.remove_suffix(1);
  if (digits.empty() || digits.size() > 3) return -1;
  int number = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return digits.size() > 1 && digits[0] == '0' ? -1 : number;
}

}  // namespace

std::string MimeParam(std::string_view value, std::string_view name) {
  const std::string wanted = LowerCase(name);
  const std::vector<Param> params = Params(value);
  for (const Param& param : params)
    if (param.attribute == wanted + "*") return PercentDecoded(WithoutCharset(param.value));

  struct Piece {
    const std::string* value;
    bool encoded;
  };
  std::map<int, Piece> pieces;
  for (const Param& param : params) {
    bool encoded = false;
    const int number = PieceNumber(param.attribute, wanted, encoded);
    if (number >= 0 && static_cast<std::size_t>(number) < kMaxPieces)
      pieces.try_emplace(number, Piece{&param.value, encoded});
  }
  if (pieces.contains(0)) {
    std::string joined;
    for (int number = 0; pieces.contains(number); ++number) {
      const Piece& piece = pieces.at(number);
      std::string_view text = *piece.value;
      if (piece.encoded && number == 0) text = WithoutCharset(text);
      joined += piece.encoded ? PercentDecoded(text) : std::string(text);
    }
    return joined;
  }

  for (const Param& param : params)
    if (param.attribute == wanted) return DecodeParamWords(param.value);
  return {};
}

}  // namespace tesser
