/*
 * Seals the value with EncryptString first and hands only the result to the settings file, so
 * IniFile never receives the plain text.
 */
#include "proxy/EncryptedIniWriter.h"

#include "engine/StringCipher.h"
#include "platform/IniFile.h"

namespace tesser {

void WriteEncryptedIniValue(const std::string& file, std::string_view pass_phrase, std::string_view value,
                            std::string_view section, std::string_view key,
                            std::span<const std::uint8_t> random) {
  IniFile(file).WriteString(section, key, EncryptString(value, pass_phrase, false, random));
}

}  // namespace tesser
