/*
 * Parses a script line from left to right with one position, at, which the helpers move past what
 * they consume. The member name comes first, what follows it decides between call, put and copy,
 * and one loop then reads the values for all three. The first mismatch ends the parse with its
 * reason in why. Whether the member exists or accepts the arguments is left to the host's dispatch
 * calls.
 */
#include "activex/ocxhost/ScriptLine.h"

#include <charconv>
#include <cstdint>

namespace tesser {
namespace {

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

void SkipBlanks(std::string_view line, std::size_t& at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
}

// Empty when no name character stands at at, which then does not move.
std::string Name(std::string_view line, std::size_t& at) {
  const std::size_t start = at;
  while (at < line.size() && IsNameChar(line[at])) ++at;
  return std::string(line.substr(start, at - start));
}

// A string or an integer at at; nullopt with why set when there is none.
std::optional<Variant> Value(std::string_view line, std::size_t& at, std::string& why) {
  // Reads line[at] unchecked, so callers must make sure that at is before the end.
  if (line[at] == '"') {
    std::string text;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
      if (line[at] != '\\') {
        text += line[at];
        continue;
      }
      // A backslash as the last byte leaves the loop with at at the end, so it is reported as a
      // missing closing quote.
      if (++at == line.size()) break;
      switch (line[at]) {
        case '"': text += '"'; break;
        case '\\': text += '\\'; break;
        case 'r': text += '\r'; break;
        case 'n': text += '\n'; break;
        default: why = std::string("unknown escape \\") + line[at]; return std::nullopt;
      }
    }
    if (at == line.size()) {
      why = "a string without its closing quote";
      return std::nullopt;
    }
    ++at;
    return Variant(std::move(text));
  }
  const std::size_t start = at;
  if (line[at] == '-') ++at;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(line.data() + start, line.data() + at, number);
  // A lone "-" fails in from_chars, and so does 2147483648, which is out of range for 32 bits.
  // "12x" passes here as 12 and is refused by the caller for want of a blank.
  if (at == start || error != std::errc() || end != line.data() + at) {
    why = "not an integer or a string: " + std::string(line.substr(start));
    return std::nullopt;
  }
  return Variant(number);
}

}  // namespace

std::optional<TScriptLine> ParseScriptLine(std::string_view line, std::string& why) {
  if (line.size() > kMaxScriptLine) {
    why = "a line longer than " + std::to_string(kMaxScriptLine) + " bytes";
    return std::nullopt;
  }
  TScriptLine parsed;
  std::size_t at = 0;
  SkipBlanks(line, at);
  parsed.name = Name(line, at);
  if (parsed.name.empty()) {
    why = "no member name";
    return std::nullopt;
  }
  SkipBlanks(line, at);
  // Only a name after "copy" makes it a copy: "copy = 1" is a put to a member called copy, and
  // "copy" alone is a call.
  if (parsed.name == "copy" && at < line.size() && IsNameChar(line[at])) {
    parsed.kind = TScriptLine::Kind::Copy;
    parsed.name = Name(line, at);
    SkipBlanks(line, at);
    if (at == line.size() || line[at] != '"') {
      why = "copy wants a member and a file name in double quotes";
      return std::nullopt;
    }
  } else if (at < line.size() && line[at] == '=') {
    parsed.kind = TScriptLine::Kind::Put;
    ++at;
    SkipBlanks(line, at);
    if (at == line.size()) {
      why = "no value after =";
      return std::nullopt;
    }
  }
  while (at < line.size()) {
    std::optional<Variant> value = Value(line, at, why);
    if (!value) return std::nullopt;
    parsed.args.push_back(std::move(*value));
    // Without this check "1\"a\"" would pass as two arguments.
    if (at < line.size() && line[at] != ' ' && line[at] != '\t') {
      why = "no blank after an argument";
      return std::nullopt;
    }
    SkipBlanks(line, at);
  }
  // A call may have any number of arguments, but "subject = 1 2" is refused here.
  if (parsed.kind != TScriptLine::Kind::Call && parsed.args.size() != 1) {
    why = parsed.kind == TScriptLine::Kind::Put ? "a put takes one value" : "copy takes one file name";
    return std::nullopt;
  }
  if (parsed.kind == TScriptLine::Kind::Copy && parsed.args[0].Text() == nullptr) {
    why = "copy wants a file name in double quotes";
    return std::nullopt;
  }
  return parsed;
}

}  // namespace tesser
