#pragma once
// TSignatureInfo: one verified signature of a ".twx" file as the verify dialogs show it, with the status
// texts, the history lines and the key-chain tree of the properties window. Nothing here fails.
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace tesser {

// 1 is not used: the statuses keep their stored numbers.
enum TSignatureStatus : int {
  ssValid = 0,
  ssFileTampered = 2,     // contents verify, the recorded name does not but the ".twx" base name does
  ssContentsChanged = 3,  // the contents do not verify, or nothing to verify them with
  ssNameChanged = 4,      // contents verify but neither name does, or the signed file is not beside it
};

using TKeyBlockLines = std::vector<std::string>;  // the lines between "DSA-PUBLIC-KEY" and "KEY-END"

struct TSignatureInfo {
  std::string Signer;
  TDateTime Time = 0;
  std::string Reference;  // owner + "/" + key ID
  int Status = ssContentsChanged;
  int ChainBreak = -1;  // the index of the first key block that does not verify; -1: the chain verifies
  std::vector<TKeyBlockLines> Chain;
};

// The lines of a DSA key block the verifier reads.
namespace KeyBlockLine {
inline constexpr std::size_t Owner = 0;
inline constexpr std::size_t KeyId = 1;
inline constexpr std::size_t Version = 3;
inline constexpr std::size_t Addresses = 4;
inline constexpr std::size_t PublicKey = 5;
inline constexpr std::size_t Certification = 6;
inline constexpr std::size_t CertifierName = 7;
inline constexpr std::size_t CertifierId = 8;
}  // namespace KeyBlockLine

// "The key chain is invalid.", for a broken chain.
extern const char kChainInvalidText[];

// The status's text ("The signature is no longer valid." and why, or that it is still valid).
std::string SignatureStatusText(int status);
// The status text, followed on a line of its own by kChainInvalidText when the chain is broken.
std::vector<std::string> SignatureStatusLines(const TSignatureInfo& info);
// "The file was signed on " + date + " by TesserMail user " + signer + " with a DSA signing key -
// reference " + reference + ".", the status lines and an empty line.
std::vector<std::string> SignatureHistoryLines(const TSignatureInfo& info);
// The properties window's caption: the file label + " " + " File Signature Properties".
std::string SignaturePropertiesCaption(const std::string& file_label);

// One node of the key-chain tree.
struct TChainNode {
  std::string Text;
  std::vector<TChainNode> Children;
};
// The root "File signed by: " + the first block's owner; under it, for each block of the chain in turn,
// owner + "/" + key ID, its addresses and version, then "Key signed by: " + the certifier's name (or
// "Key signed by: INVALID SIGNATURE" at the chain break, which ends the tree) as the node the next block
// goes under. Empty without blocks.
TChainNode SignatureChainTree(const TSignatureInfo& info);

}  // namespace tesser
