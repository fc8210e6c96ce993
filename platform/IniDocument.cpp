/*
 * Keeps an INI text as a list of raw lines and interprets them anew at each lookup, so no index
 * has to follow the edits. Parse cuts the text into lines and remembers the line ending;
 * FindSection turns a section name into a range of line indexes, and lookups and edits then walk
 * that range. Edits change the list in place, which makes earlier ranges stale, and Text joins the
 * lines again.
 */
#include "platform/IniDocument.h"

#include <unordered_set>

#include "platform/AsciiText.h"
#include "platform/IniFile.h"

namespace tesser {
namespace {

enum class LineKind { Other, Section, Key };

// Both views point into the line that was parsed, so they hold until that line is changed or
// erased.
struct ParsedLine {
  LineKind kind = LineKind::Other;
  std::string_view name;   // trimmed section or key name
  std::string_view value;  // trimmed value of a key line
};

// Comments (";" first), blank lines, lines without "=" and lines with an empty name are kept as they
// are and read as nothing.
ParsedLine ParseLine(std::string_view line) {
  const std::string_view text = TrimBlanks(line);
  if (text.empty() || text.front() == ';') return {};
  if (text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return {};
    // Text after the bracket is ignored: "[ A ] x" names the section "A".
    return {LineKind::Section, TrimBlanks(text.substr(1, close - 1)), {}};
  }
  // The first "=" splits the line, so "a = b=c" is key "a" with value "b=c".
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return {};
  const std::string_view name = TrimBlanks(text.substr(0, eq));
  if (name.empty()) return {};
  return {LineKind::Key, name, TrimBlanks(text.substr(eq + 1))};
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view text, const std::string& source) {
  IniDocument doc;
  if (text.find('\0') != std::string_view::npos)
    throw EIniFileException("Cannot parse INI file " + source + ": it holds a NUL byte");
  const std::size_t first_break = text.find('\n');
  // The first line break decides the ending that Text later writes after all lines.
  doc.crlf_ = first_break != std::string_view::npos && first_break > 0 && text[first_break - 1] == '\r';
  std::size_t line_no = 0;
  while (!text.empty()) {
    const std::size_t brk = text.find('\n');
    std::string_view line = text.substr(0, brk);
    // A break at the very end leaves nothing over, so "a=1\n" gives one line and no empty second
    // one.
    text.remove_prefix(brk == std::string_view::npos ? text.size() : brk + 1);
    // Every CR before the line break: one left behind would turn into the line break of the next write.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++line_no;
    // ParseLine would take such a line for plain text, and the keys below it would fall to the
    // section before.
    const std::string_view trimmed = TrimBlanks(line);
    if (!trimmed.empty() && trimmed.front() == '[' && trimmed.find(']') == std::string_view::npos)
      throw EIniFileException("Cannot parse INI file " + source + ": line " + std::to_string(line_no) +
                              " opens a section without \"]\"");
    doc.lines_.emplace_back(line);
  }
  return doc;
}

// The range runs from the header to the next section line of whatever name, or to the end of the
// list. For the lines "[A]", "a=1", "[B]" a search for "a" gives {0, 2}. Lines above the first
// header belong to no section.
std::optional<IniDocument::Range> IniDocument::FindSection(std::string_view section, std::size_t from) const {
  const std::string_view wanted = TrimBlanks(section);
  for (std::size_t i = from; i < lines_.size(); ++i) {
    const ParsedLine p = ParseLine(lines_[i]);
    if (p.kind != LineKind::Section || !SameTextAscii(p.name, wanted)) continue;
    std::size_t end = i + 1;
    while (end < lines_.size() && ParseLine(lines_[end]).kind != LineKind::Section) ++end;
    return Range{i, end};
  }
  return std::nullopt;
}

std::optional<std::string> IniDocument::Value(std::string_view section, std::string_view key) const {
  const auto range = FindSection(section);
  if (!range) return std::nullopt;
  const std::string_view wanted = TrimBlanks(key);
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    const ParsedLine p = ParseLine(lines_[i]);
    // The value is copied out, as the view would not outlive a change to the line.
    if (p.kind == LineKind::Key && SameTextAscii(p.name, wanted)) return std::string(p.value);
  }
  return std::nullopt;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  // Holds the lower-case form to recognise repeats, while the result keeps the spelling met first.
  std::unordered_set<std::string> seen;
  for (const std::string& line : lines_) {
    const ParsedLine p = ParseLine(line);
    if (p.kind == LineKind::Section && seen.insert(LowerAscii(p.name)).second) names.emplace_back(p.name);
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> IniDocument::Entries(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> entries;
  const auto range = FindSection(section);
  if (!range) return entries;
  std::unordered_set<std::string> seen;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    const ParsedLine p = ParseLine(lines_[i]);
    if (p.kind == LineKind::Key && seen.insert(LowerAscii(p.name)).second)
      entries.emplace_back(p.name, p.value);
  }
  return entries;
}

// Tries three outcomes in turn: a missing section is added at the end of the list together with
// the key, a key found gets its line replaced, and a new key is inserted into the section.
bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view name = TrimBlanks(key);
  const std::string_view text = TrimBlanks(value);
  const auto range = FindSection(section);
  if (!range) {
    lines_.push_back("[" + std::string(TrimBlanks(section)) + "]");
    lines_.push_back(std::string(name) + "=" + std::string(text));
    return true;
  }
  // Moves past each key seen, so comments and blank lines that close the section stay below the
  // new key. With the header at 0, "a=1" at 1 and a blank line at 2, the new key goes in at 2. In
  // a section without keys it lands right under the header.
  std::size_t insert_at = range->header + 1;  // after the section's last key
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    const ParsedLine p = ParseLine(lines_[i]);
    if (p.kind != LineKind::Key) continue;
    if (SameTextAscii(p.name, name)) {
      if (p.value == text) return false;
      // The file's own spelling of the key stays. The new line is complete before the assignment
      // replaces the text that p points into.
      lines_[i] = std::string(p.name) + "=" + std::string(text);
      return true;
    }
    insert_at = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at),
                std::string(name) + "=" + std::string(text));
  return true;
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  const auto range = FindSection(section);
  if (!range) return false;
  const std::string_view wanted = TrimBlanks(key);
  bool changed = false;
  std::size_t end = range->end;
  // Every line of the key goes, so that a second one does not surface in its place.
  for (std::size_t i = range->header + 1; i < end;) {
    const ParsedLine p = ParseLine(lines_[i]);
    if (p.kind == LineKind::Key && SameTextAscii(p.name, wanted)) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      // The next line has moved into index i, so i stays and the end comes down by one.
      --end;
      changed = true;
    } else {
      ++i;
    }
  }
  return changed;
}

bool IniDocument::EraseSection(std::string_view section) {
  bool changed = false;
  std::size_t from = 0;
  while (const auto range = FindSection(section, from)) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
    // This index now holds the line that followed the erased section, or is the end of the list.
    // Nothing above it can match, so the search goes on from here.
    from = range->header;
    changed = true;
  }
  return changed;
}

// The last line gets a line break too, even if the parsed text had none there.
std::string IniDocument::Text() const {
  const char* eol = crlf_ ? "\r\n" : "\n";
  std::string out;
  for (const std::string& line : lines_) {
    out += line;
    out += eol;
  }
  return out;
}

}  // namespace tesser
