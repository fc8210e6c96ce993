#include "engine/EncryptedIniValue.h"

#include "engine/StringCipher.h"
#include "platform/IniFile.h"
#include "platform/SecureWipe.h"

namespace tesser {
namespace {

constexpr char kNoEntry[] = "NONE";
// The longest sealed text the value reader opens: a value is at most 20 characters, far less.
constexpr std::size_t kMaxSealedLetters = 2050;

}  // namespace

int ReadEncryptedIniValue(const std::string& file, std::string_view pass_phrase, std::string& value,
                          std::string_view section, std::string_view key) {
  const std::string sealed = IniFile(file).ReadString(section, key, kNoEntry);
  if (sealed == kNoEntry) return 1;
  std::string opened =
      DecryptString(std::string_view(sealed).substr(0, kMaxSealedLetters), pass_phrase, false);
  value = opened.substr(0, EncryptedIniValueLength);
  WipeString(opened);
  return 0;
}

}  // namespace tesser
