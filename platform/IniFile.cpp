/*
 * Gives typed access to the keys of an INI file. Reads take a shared parsed document from Load,
 * look the text up and then unquote or convert it; ReadBool rests on ReadInteger and that on
 * ReadString. The typed writes meet in WriteString, which checks the names, compares with what is
 * held and then goes through Update. Update parses the text handed to it by UpdateSettingsFile and
 * leaves the shared document alone.
 */
#include "platform/IniFile.h"

#include <limits>
#include <optional>

#include "platform/AsciiText.h"
#include "platform/IniDocument.h"
#include "platform/IniDocumentCache.h"

namespace tesser {
namespace {

bool HoldsLineBreakOrNul(std::string_view text) {
  // The length is given because the literal holds a NUL, at which a plain C string would end.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Refuses what would change the file's structure: otherwise a value such as
// "x\n[USERS]\nAdministrator=..." would add keys of its own.
void CheckWrite(const std::string& file, std::string_view section, std::string_view ident,
                std::string_view value) {
  auto refuse = [&](const std::string& why) {
    throw EIniFileException("Refused to write " + file + ": " + why);
  };
  // Names are checked as trimmed, the form in which IniDocument::Set stores them.
  const std::string_view s = TrimBlanks(section);
  const std::string_view k = TrimBlanks(ident);
  if (s.empty() || s.find(']') != std::string_view::npos || HoldsLineBreakOrNul(s))
    refuse("a section name must not be empty nor hold \"]\", CR, LF or NUL");
  if (k.empty() || k.find('=') != std::string_view::npos || k.front() == '[' || k.front() == ';' ||
      HoldsLineBreakOrNul(k))
    refuse("a key name must not be empty, hold \"=\", CR, LF or NUL, nor start with \"[\" or \";\"");
  if (HoldsLineBreakOrNul(value)) refuse("a value must not hold CR, LF or NUL");
}

std::string Unquote(std::string value) {
  // Two characters at least, or a lone quote would pass as its own closing partner.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Decimal, or hex after "0x" or "$"; nullopt for anything else.
std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
  bool negative = false;
  // The sign comes before the hex prefix: "-$10" is -16, while "$-10" is refused.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.starts_with("$")) {
    base = 16;
    text.remove_prefix(1);
  }
  // Catches a sign or prefix without digits, such as "-" or "0x".
  if (text.empty()) return std::nullopt;
  // Hex covers the full 32 bits ("$FFFFFFFF" is -1); decimal must fit a signed 32-bit integer.
  const std::int64_t limit = base == 16 ? 0xFFFFFFFFLL : (negative ? 0x80000000LL : 0x7FFFFFFFLL);
  std::int64_t value = 0;
  for (char c : text) {
    const int digit = base == 16 ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    // Tested after each digit, so value is at most 0xFFFFFFFF before the next step and the 64-bit
    // product cannot overflow.
    if (value > limit) return std::nullopt;
  }
  // Folds the upper half of the hex range onto the negatives: 4294967295 becomes -1.
  if (base == 16) value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  if (negative) value = -value;
  // Still needed after the limit: "-$80000000" folds to -2147483648, and its negation 2147483648
  // does not fit.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::shared_ptr<const IniDocument> IniFile::Load() const { return LoadIniDocument(file_name_); }

// An edit returns whether it changed the document; on false no new text is handed back. It works
// on the text passed in, not on what Load gave earlier, since another program may have written in
// between.
template <class Edit>
void IniFile::Update(const Edit& edit) {
  try {
    UpdateSettingsFile(file_name_, [&](const std::string& current) -> std::optional<std::string> {
      IniDocument doc = IniDocument::Parse(current, file_name_);
      if (!edit(doc)) return std::nullopt;
      return doc.Text();
    });
  } catch (const EIniFileException&) {
    // This type derives from the one caught below, which would otherwise wrap it a second time.
    throw;
  } catch (const ESettingsFileError& e) {
    throw EIniFileException(e.Message());
  }
}

std::string IniFile::ReadString(std::string_view section, std::string_view ident,
                                std::string_view default_value) const {
  const auto value = Load()->Value(section, ident);
  return value ? Unquote(*value) : std::string(default_value);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view ident,
                                  std::int32_t default_value) const {
  // A missing key reads as empty text, which is no number, so it gives the default just as a
  // malformed value does.
  return ParseIniInteger(ReadString(section, ident, "")).value_or(default_value);
}

bool IniFile::ReadBool(std::string_view section, std::string_view ident, bool default_value) const {
  // Passing the default as 1 or 0 brings it back unchanged. A word such as "true" is no number and
  // gives the default too.
  return ReadInteger(section, ident, default_value ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  // Comes before the comparison, so a bad name raises whatever the file holds. The comparison
  // takes the stored value with its quotes: writing x over "x" in quotes is a change.
  CheckWrite(file_name_, section, ident, value);
  // A value the file already holds is not written again: the write would lock, re-read and replace the
  // file, and sync it, for nothing. (Programs that write a setting for every message do so.)
  if (const auto held = Load()->Value(section, ident); held && *held == TrimBlanks(value)) return;
  // Set compares once more, this time with the text read for the update.
  Update([&](IniDocument& doc) { return doc.Set(section, ident, value); });
}

void IniFile::WriteInteger(std::string_view section, std::string_view ident, std::int32_t value) {
  WriteString(section, ident, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> names;
  // Entries returns a vector of its own, so moving names out of it leaves the shared document
  // intact.
  for (auto& [name, value] : Load()->Entries(section)) names.push_back(std::move(name));
  return names;
}

std::vector<std::string> IniFile::ReadSections() const { return Load()->SectionNames(); }

std::vector<std::string> IniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::string> lines;
  for (auto& [name, value] : Load()->Entries(section))
    lines.push_back(name + "=" + Unquote(std::move(value)));
  return lines;
}

// A header without keys therefore counts as absent.
bool IniFile::SectionExists(std::string_view section) const { return !ReadSection(section).empty(); }

bool IniFile::ValueExists(std::string_view section, std::string_view ident) const {
  // A key with nothing after its "=" exists, with an empty value.
  return Load()->Value(section, ident).has_value();
}

void IniFile::DeleteKey(std::string_view section, std::string_view ident) {
  // Names go unchecked here, as a deletion adds no text; one that matches nothing leaves the
  // document unchanged.
  Update([&](IniDocument& doc) { return doc.DeleteKey(section, ident); });
}

void IniFile::EraseSection(std::string_view section) {
  Update([&](IniDocument& doc) { return doc.EraseSection(section); });
}

}  // namespace tesser
