#pragma once
// DSA key pairs, their one-line key text, and signatures of a 20-byte digest as upper-case hex text.
//   public key text:  "/DSA PUBLIC KEY,VR:" q ",VR:" p ",VR:" g ",VR:" y
//   private key text: "/DSA PRIVATE KEY,VR:" q ",VR:" p ",VR:" g ",VR:" y ",VR:" x
// Numbers are upper-case hex in whole bytes. Signatures are the DER form in hex, at most 255 characters.
#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

struct DSADeleter {
  void operator()(DSA* dsa) const noexcept;
};
// An owning DSA object; empty when there is none.
using TDSAHandle = std::unique_ptr<DSA, DSADeleter>;

using TDigest20 = std::span<const std::uint8_t, 20>;

constexpr std::size_t MaxSignatureTextLength = 255;

// New parameters and key pair. Only the first 20 seed bytes are used (none when fewer are given); any
// failure gives an empty handle.
TDSAHandle GenerateDSAKey(int bits, std::span<const std::uint8_t> seed);
TDSAHandle NewDSA();
void FreeDSA(TDSAHandle& dsa);

// Empty text when the key lacks a field the text needs.
std::string DSAPublicKeyToText(const DSA* dsa);
std::string DSAPrivateKeyToText(const DSA* dsa);

// Replace the object in dsa by the key of the text. A text with too few "VR:" items, or an item that is
// not a hex number, gives false and leaves dsa as it was.
bool DSAPublicKeyFromText(TDSAHandle& dsa, std::string_view text);
bool DSAPrivateKeyFromText(TDSAHandle& dsa, std::string_view text);

// The signature text; empty when the key cannot sign.
std::string SignDigest(DSA* dsa, TDigest20 digest);
bool VerifyDigest(DSA* dsa, TDigest20 digest, std::string_view signature);

std::string BytesToHex(std::span<const std::uint8_t> bytes);
// Pairs of "0123456789ABCDEF" digits; a final unpaired digit is ignored. Any other character: nullopt.
std::optional<std::vector<std::uint8_t>> HexToBytes(std::string_view text);

}  // namespace tesser
