/*
 * Turns a verified signature into the texts and the tree that the dialogs show. The history lines
 * build on the status lines, which build on the status text, so a wording changed in one place
 * shows in all of them. The tree follows the key chain from the signing key to its certifiers,
 * reading block lines through a lookup that tolerates short blocks.
 */
#include "desktop/SignatureInfo.h"

#include "desktop/SignatureFormat.h"

namespace tesser {
namespace {

constexpr char kNoLongerValid[] = "The signature is no longer valid.";

// Blocks come from a file and may have fewer lines than expected; a line that is not there reads
// as empty. The fallback is static, so the returned reference stays valid after the call.
const std::string& Line(const TKeyBlockLines& block, std::size_t index) {
  static const std::string empty;
  return index < block.size() ? block[index] : empty;
}

}  // namespace

const char kChainInvalidText[] = "The key chain is invalid.";

std::string SignatureStatusText(int status) {
  switch (status) {
    case ssValid:
      return "The signature is still valid.  No alterations have been made to the file since it was signed.";
    case ssFileTampered:
      return std::string(kNoLongerValid) +
             "  Although the information within the file has not been altered since it was signed, the "
             "signature file has been tampered with.";
    case ssNameChanged:
      return std::string(kNoLongerValid) +
             "  The information within the file has not been altered since it was signed, but the name of "
             "the file has been altered or the signature file has been tampered with.";
    // Takes ssContentsChanged and also a number outside the enum, so an unknown status never reads
    // as valid.
    default:
      return std::string(kNoLongerValid) +
             "  Either the file has been altered since it was signed or the signature file has been "
             "tampered with.";
  }
}

std::vector<std::string> SignatureStatusLines(const TSignatureInfo& info) {
  std::vector<std::string> lines{SignatureStatusText(info.Status)};
  // Index 0 is a break at the first block, so the test is against -1 and not against zero.
  if (info.ChainBreak >= 0) lines.emplace_back(kChainInvalidText);
  return lines;
}

std::vector<std::string> SignatureHistoryLines(const TSignatureInfo& info) {
  std::vector<std::string> lines{"The file was signed on " + SignatureDateText(info.Time) +
                                 " by TesserMail user " + info.Signer +
                                 " with a DSA signing key - reference " + info.Reference + "."};
  for (std::string& line : SignatureStatusLines(info)) lines.push_back(std::move(line));
  lines.emplace_back();
  return lines;
}

std::string SignaturePropertiesCaption(const std::string& file_label) {
  return file_label + " " + " File Signature Properties";
}

TChainNode SignatureChainTree(const TSignatureInfo& info) {
  TChainNode root;
  if (info.Chain.empty()) return root;
  root.Text = "File signed by: " + Line(info.Chain.front(), KeyBlockLine::Owner);
  // The key ID the next block must carry. It starts as the first block's own and then becomes the
  // certifier's ID from the block just shown.
  std::string expected = Line(info.Chain.front(), KeyBlockLine::KeyId);
  TChainNode* current = &root;
  for (std::size_t i = 0; i < info.Chain.size(); ++i) {
    const TKeyBlockLines& block = info.Chain[i];
    // Blocks outside the certification line are passed over. The list is walked once, so a
    // certifier is found only after the key it certified.
    if (Line(block, KeyBlockLine::KeyId) != expected) continue;
    current->Children.push_back({Line(block, KeyBlockLine::Owner) + "/" + expected, {}});
    current->Children.push_back({Line(block, KeyBlockLine::Addresses), {}});
    current->Children.push_back({Line(block, KeyBlockLine::Version), {}});
    if (static_cast<int>(i) == info.ChainBreak) {
      current->Children.push_back({"Key signed by: INVALID SIGNATURE", {}});
      break;
    }
    const std::string& certifier = Line(block, KeyBlockLine::CertifierName);
    current->Children.push_back(
        {"Key signed by: " + (certifier.empty() ? std::string(" NOT SIGNED") : certifier), {}});
    // The next block goes under this node. The pointer stays good because later additions go into
    // the node's own Children, not into the vector that holds the node.
    current = &current->Children.back();
    expected = Line(block, KeyBlockLine::CertifierId);
  }
  return root;
}

}  // namespace tesser
