/*
 * Follows the certifications that lead from a signing key to the keys vouching for it. GetKeyChain
 * builds the chain from the key databases when signing, and VerifyKeyChain checks one from the key
 * blocks alone, without consulting a database.
 */
#include <algorithm>

#include "desktop/DesktopFileSet.h"
#include "desktop/SignatureFormat.h"
#include "engine/KeyBlock.h"
#include "engine/KeyCertification.h"

namespace tesser {

bool TDesktopFileSet::FindKeyAnywhere(std::string_view key_id, TKeyRecord& record) {
  const std::string display = "/" + std::string(key_id);
  return engine_.ReadOwnKey(display, record) || engine_.ReadRecipientKey(display, record);
}

// Returns false only if the first key is missing. An unknown certifier or a failed certification
// just ends the chain early.
bool TDesktopFileSet::GetKeyChain(std::string_view key_id, std::vector<std::string>& key_ids) {
  key_ids.clear();
  TKeyRecord current;
  InitKeyRecord(current);
  if (!FindKeyAnywhere(key_id, current)) return false;
  key_ids.emplace_back(key_id);
  // No longer than a reader takes: a chain written is always a chain read.
  while (key_ids.size() < kMaxKeyBlocksPerSignature) {
    const std::string certifier_id = current.SignatureId;
    // A key that certifies itself is already in the list, so this ends the walk there and also
    // breaks longer circles.
    if (certifier_id.empty() || std::find(key_ids.begin(), key_ids.end(), certifier_id) != key_ids.end())
      break;
    TKeyRecord certifier;
    InitKeyRecord(certifier);
    if (!FindKeyAnywhere(certifier_id, certifier) || !engine_.VerifyKeySignature(current, certifier)) break;
    key_ids.push_back(certifier_id);
    current = certifier;
  }
  return true;
}

// Returns the index of the first block that fails, or -1 when none does, which includes an empty
// list.
int TDesktopFileSet::VerifyKeyChain(const std::vector<TKeyBlockLines>& key_blocks) {
  // Must hold before a block is indexed by the fixed line positions below.
  const auto whole = [](const TKeyBlockLines& block) { return block.size() >= DSAKeyBlockLines; };
  for (std::size_t i = 0; i < key_blocks.size(); ++i) {
    const TKeyBlockLines& block = key_blocks[i];
    if (!whole(block)) return static_cast<int>(i);
    const std::string& certifier_id = block[KeyBlockLine::CertifierId];
    const TKeyBlockLines* certifier = nullptr;
    if (i + 1 < key_blocks.size() && whole(key_blocks[i + 1]) &&
        key_blocks[i + 1][KeyBlockLine::KeyId] == certifier_id) {
      certifier = &key_blocks[i + 1];
    } else {
      // Covers blocks out of order and a last key that certifies itself.
      const auto found = std::find_if(key_blocks.begin(), key_blocks.end(), [&](const TKeyBlockLines& b) {
        return whole(b) && b[KeyBlockLine::KeyId] == certifier_id;
      });
      if (found != key_blocks.end()) certifier = &*found;
    }
    if (!certifier) return static_cast<int>(i);
    const std::string data = CertifiedData(block[KeyBlockLine::Owner], block[KeyBlockLine::PublicKey],
                                           block[KeyBlockLine::KeyId], block[KeyBlockLine::Addresses]);
    if (!CheckCertification((*certifier)[KeyBlockLine::PublicKey], data, block[KeyBlockLine::Certification]))
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace tesser
