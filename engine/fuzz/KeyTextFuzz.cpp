// Fuzz target: any bytes as the lines of key text, as mail header lines and key files bring them: the
// tag reader in both cases, the key letters loaded as a public key, the version's class, the ten
// lines of a DSA block read as a DSA key whose certification is checked, and the key-file walker. A
// crash, a hang, an escaping exception or undefined behaviour is a find.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/KeyBlock.h"
#include "engine/KeyCertification.h"
#include "engine/KeyTags.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesser;
  std::vector<std::string> lines;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }

  ReadKeyTags(lines, TTagCase::Exact);
  TKeyTags tags = ReadKeyTags(lines, TTagCase::Ignore);
  KeyIdOfPublicKeyLetters(tags.Low + tags.Low2, tags.High + tags.High2);
  IsValidKeyId(tags.KeyId);
  TakeKeyClass(tags.Version);

  if (const auto dsa = DSAKeyImportFromBlock(lines)) {
    std::string version = dsa->Version;
    TakeKeyClass(version);
    CheckCertification(dsa->KeyText,
                       CertifiedData(dsa->DisplayName, dsa->KeyText, dsa->KeyId, dsa->Addresses),
                       dsa->Signature);
  }
  for (const TKeyFileBlock& block : KeyFileBlocks(lines).Blocks) {
    if (block.Kind == TKeyBlockKind::QOR) ReadKeyTags(block.Lines, TTagCase::Exact);
  }
  return 0;
}
