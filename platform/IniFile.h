#pragma once
// INI files with profile-file rules. Every read sees the file as it is now (an unchanged file is not
// read again, see IniDocumentCache.h); a missing file reads as defaults and reading never creates it. Every
// write re-reads the file under an exclusive lock and replaces it atomically (see SettingsFile.h), so
// programs writing the same file lose nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/SettingsFile.h"

namespace tesser {

// Bad names or values, files that cannot be read or parsed, and failed writes. Nothing is written then.
TM_DECLARE_EXCEPTION(EIniFileException, ESettingsFileError);

class IniDocument;

class IniFile {
 public:
  explicit IniFile(std::string file_name) : file_name_(std::move(file_name)) {}

  const std::string& FileName() const { return file_name_; }

  // One enclosing pair of double or single quotes is stripped from the value.
  std::string ReadString(std::string_view section, std::string_view ident,
                         std::string_view default_value) const;
  // Decimal, or hex after "0x" or "$"; any other text gives the default.
  std::int32_t ReadInteger(std::string_view section, std::string_view ident,
                           std::int32_t default_value) const;
  // ReadInteger of the value is not 0.
  bool ReadBool(std::string_view section, std::string_view ident, bool default_value) const;

  // A section name may not hold "]", a key name "=" nor start with "[" or ";", and no name or value
  // may hold CR, LF or NUL: such a write raises EIniFileException and changes nothing. A value the file
  // already holds is left as it is, the file untouched.
  void WriteString(std::string_view section, std::string_view ident, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view ident, std::int32_t value);
  // Writes "1" or "0".
  void WriteBool(std::string_view section, std::string_view ident, bool value);

  // Key names of the section, in file order.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // Section names, in file order.
  std::vector<std::string> ReadSections() const;
  // "name=value" for each key of the section, values as ReadString gives them.
  std::vector<std::string> ReadSectionValues(std::string_view section) const;
  // A section counts as present when it holds at least one key.
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view ident) const;

  void DeleteKey(std::string_view section, std::string_view ident);
  void EraseSection(std::string_view section);

 private:
  std::shared_ptr<const IniDocument> Load() const;
  template <class Edit>
  void Update(const Edit& edit);

  std::string file_name_;
};

}  // namespace tesser
