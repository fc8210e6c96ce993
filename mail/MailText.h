#pragma once
// Small text routines of the mail library. Text is bytes; case rules are ASCII.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

// Fields and line-level codecs hold at most this many characters.
inline constexpr std::size_t kMaxFieldLength = 255;

// The first kMaxFieldLength bytes of text.
inline std::string CutToField(std::string_view text) { return std::string(text.substr(0, kMaxFieldLength)); }

// The longest start of UTF-8 text that fits in kMaxFieldLength bytes without splitting a character.
std::string CutToFieldUtf8(std::string_view text);

// Without leading and trailing bytes of code 32 or less.
std::string_view TrimView(std::string_view text);
inline std::string Trim(std::string_view text) { return std::string(TrimView(text)); }
std::string_view TrimLeftView(std::string_view text);
std::string_view TrimRightView(std::string_view text);

std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
bool StartsWithText(std::string_view text, std::string_view prefix);
// Position of needle in text, case ignored; npos when absent.
std::size_t FindText(std::string_view text, std::string_view needle);

// Trimmed, then every leading and every trailing double quote removed.
std::string UnquoteText(std::string_view text);

// The value of parameter name inside a header value ("filename" in `attachment; filename="a.txt"`);
// the name is found anywhere, case ignored. "" when it is not there.
std::string GetHeaderParam(std::string_view name, std::string_view value);

// A folder with a trailing separator: "/" appended unless the path is empty or ends in "/" or "\".
std::string AddTrailingBackslash(std::string_view path);

// The media type of a Content-Type value: the text before the first blank or ";", trimmed.
std::string ContentTypeToken(std::string_view value);

// The text without its RFC 822 comments: parenthesised, nested, "\" escaping the next character; an
// unclosed comment runs to the end. Quoted strings are kept whole.
std::string WithoutComments(std::string_view text);

// The lines of a text split at CR LF or LF; a last line without a line end counts, a final line end
// adds no empty line.
std::vector<std::string> TextToLines(std::string_view text);

// The name after the last "/" or "\".
std::string_view FileNamePart(std::string_view fileName);

}  // namespace tesser
