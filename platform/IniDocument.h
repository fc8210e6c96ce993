#pragma once
// The text of an INI file as its lines, so that an edit changes only the lines it must: comments,
// blank lines, order and line endings stay as they were. Lookups follow profile-file rules: names are
// trimmed and ignore ASCII case, and where a section or key occurs twice the first one counts.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tesser {

class IniDocument {
 public:
  // Raises EIniFileException naming source when the text holds a NUL byte or a "[" line without "]".
  static IniDocument Parse(std::string_view text, const std::string& source);

  // The trimmed value as stored, quotes included.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  // Section names in file order, each name once.
  std::vector<std::string> SectionNames() const;
  // Keys of the first section of that name in file order, each name once with its first value
  // (trimmed, quotes included).
  std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

  // Each returns whether the text changed. Names and value must already be valid (IniFile checks them).
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  // Removes every section of that name, with its keys and comments.
  bool EraseSection(std::string_view section);

  std::string Text() const;

 private:
  struct Range {
    std::size_t header;  // index of the "[...]" line
    std::size_t end;     // one past the section's last line
  };
  std::optional<Range> FindSection(std::string_view section, std::size_t from = 0) const;

  std::vector<std::string> lines_;
  bool crlf_ = false;
};

}  // namespace tesser
