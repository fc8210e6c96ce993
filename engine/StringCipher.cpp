/*
 * Joins TSecretKey's sealing to the letter forms: text is sealed, then lettered, and opening runs
 * the same path backwards. The hash flag decides which string serves as pass phrase, so it must be
 * the same on both ways. Each call uses its own TSecretKey, so nothing carries over between calls.
 */
#include "engine/StringCipher.h"

#include <algorithm>

#include "engine/QORSec.h"
#include "engine/TextForms.h"

namespace tesser {
namespace {
std::string PassPhrase(std::string_view pass_phrase, bool hash) {
  return hash ? SHA1Hex(pass_phrase) : std::string(pass_phrase);
}
}  // namespace

std::string EncryptString(std::string_view text, std::string_view pass_phrase, bool hash,
                          std::span<const std::uint8_t> random) {
  TSecretKey seal;
  seal.SetRandomBytes(random);
  const auto sealed = seal.EncryptBuffer({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                         PassPhrase(pass_phrase, hash));
  return BytesToLetterText(sealed);
}

std::string DecryptString(std::string_view letters, std::string_view pass_phrase, bool hash) {
  if (letters.size() < 2 * TSecretKey::RandomSize) return "";
  const auto sealed = LetterTextToBytes(letters);
  TSecretKey seal;
  const auto opened = seal.DecryptBuffer(sealed, PassPhrase(pass_phrase, hash));
  // Zeros in the text are sealed like other bytes but end it here: "ab", 0, "cd" comes back as
  // "ab".
  const auto end = std::find(opened.begin(), opened.end(), std::uint8_t{0});
  return std::string(opened.begin(), end);
}

std::vector<std::uint8_t> DecryptLetterPairs(std::string_view low, std::string_view high,
                                             std::string_view pass_phrase, bool hash) {
  MemoryStream sealed;
  LetterPairsToStream(sealed, low, high);
  // Counted in bytes after decoding, where DecryptString counts letters before it.
  if (sealed.Size() < static_cast<std::int64_t>(TSecretKey::RandomSize)) return {};
  TSecretKey seal;
  return seal.DecryptBuffer(sealed.Bytes(), PassPhrase(pass_phrase, hash));
}

}  // namespace tesser
