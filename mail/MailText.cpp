/*
 * Works on raw bytes to trim, compare, search and cut mail text, and to pull single values out of
 * header fields. Functions that return a view point into the caller's bytes, which must outlive
 * the result; those that return a string hand out a copy. Comparisons ignore case by folding both
 * sides to ASCII upper case, so bytes above 127 match only themselves. Nothing is kept between
 * calls.
 */
#include "mail/MailText.h"

#include <algorithm>

namespace tesser {
namespace {
// The cast matters where char is signed: bytes from 128 up would be negative there and UTF-8
// letters would be trimmed like blanks.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string_view TrimLeftView(std::string_view text) {
  std::size_t from = 0;
  while (from < text.size() && IsTrimmed(text[from])) ++from;
  return text.substr(from);
}

std::string_view TrimRightView(std::string_view text) {
  std::size_t to = text.size();
  while (to > 0 && IsTrimmed(text[to - 1])) --to;
  return text.substr(0, to);
}

std::string_view TrimView(std::string_view text) { return TrimRightView(TrimLeftView(text)); }

std::string CutToFieldUtf8(std::string_view text) {
  if (text.size() <= kMaxFieldLength) return std::string(text);
  // text[cut] is the first byte left out. While it is a continuation byte (10xxxxxx) the cut moves
  // back to the character's first byte. With a two-byte character at 254 and 255, the cut goes
  // from 255 to 254 and 254 bytes are kept.
  std::size_t cut = kMaxFieldLength;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // inside a character
  return std::string(text.substr(0, cut));
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), Upper);
  return result;
}

std::string LowerCase(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), Lower);
  return result;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

std::size_t FindText(std::string_view text, std::string_view needle) {
  // Without this line an empty needle in an empty text would give npos, because begin and end are
  // the same there.
  if (needle.empty()) return 0;
  const auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                              [](char x, char y) { return Upper(x) == Upper(y); });
  return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

std::string UnquoteText(std::string_view text) {
  // Trimming happens before the quotes go, so blanks inside the quotes are kept.
  text = TrimView(text);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return std::string(text);
}

std::string GetHeaderParam(std::string_view name, std::string_view value) {
  const std::size_t at = FindText(value, name);
  if (name.empty() || at == std::string_view::npos) return {};
  // For "filename" in `attachment; filename="a.txt"` the name is at 12 and the value starts at 12
  // + 8 + 1 = 21. The min covers a name that ends the text, where substr would otherwise throw.
  std::string_view rest = value.substr(std::min(value.size(), at + name.size() + 1));  // name and "="
  rest = TrimView(rest);
  std::string_view param;
  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    param = rest.substr(0, rest.find('"'));  // an unclosed quote takes the rest
  } else {
    param = rest.substr(0, rest.find(' '));
  }
  // An unquoted value runs to the next blank and so carries its separator: `utf-8; x=1` is first
  // cut to "utf-8;".
  if (!param.empty() && param.back() == ';') param.remove_suffix(1);
  return Trim(param);
}

std::string AddTrailingBackslash(std::string_view path) {
  if (path.empty() || path.back() == '/' || path.back() == '\\') return std::string(path);
  return std::string(path) + "/";
}

std::string ContentTypeToken(std::string_view value) {
  value = TrimView(value);
  return Trim(value.substr(0, value.find_first_of(" ;")));
}

// depth counts the open parentheses, so `1.0 (a (b) c)` goes 1, 2, 1, 0 and leaves "1.0 ". The
// blank before the comment stays, and callers that compare must trim.
std::string WithoutComments(std::string_view text) {
  std::string result;
  std::size_t depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Escapes are tested first, so that `\"` does not end a quoted string and `\)` does not close
    // a comment. Both bytes are kept in a quoted string and dropped in a comment.
    if (c == '\\' && (depth > 0 || quoted)) {
      if (depth == 0) result.append(text.substr(i, 2));
      ++i;
    } else if (depth == 0 && c == '"') {
      quoted = !quoted;
      result.push_back(c);
    } else if (!quoted && c == '(') {
      ++depth;
    } else if (depth > 0 && c == ')') {
      --depth;
    } else if (depth == 0) {
      result.push_back(c);
    }
  }
  return result;
}

std::vector<std::string> TextToLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t lf = text.find('\n', from);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    // A CR is dropped only directly before an LF. The test end > from keeps the look back inside
    // the current line, which matters for an empty one.
    if (lf != std::string_view::npos && end > from && text[end - 1] == '\r') --end;
    lines.emplace_back(text.substr(from, end - from));
    from = lf == std::string_view::npos ? text.size() : lf + 1;
  }
  return lines;
}

std::string_view FileNamePart(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  return slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
}

}  // namespace tesser
