// The DSA API is deprecated in OpenSSL 3 but still the one that matches these key texts field by field.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "crypto/DSAHelpers.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/dsa.h>
#include <openssl/err.h>

#include "crypto/CommaText.h"

namespace tesser {
namespace {

constexpr std::string_view HexDigits = "0123456789ABCDEF";
constexpr std::string_view ItemPrefix = "VR:";
constexpr std::size_t GenerationSeedLength = 20;
constexpr int PublicFieldCount = 4;
constexpr int PrivateFieldCount = 5;
// No DSA number OpenSSL accepts is longer; anything longer is hostile.
constexpr std::size_t MaxNumberDigits = 2 * ((OPENSSL_DSA_MAX_MODULUS_BITS + 7) / 8);

// Wipes the number as it frees it, because the same handle type carries the private number x.
struct BNDeleter {
  void operator()(BIGNUM* bn) const noexcept { BN_clear_free(bn); }
};
using BNHandle = std::unique_ptr<BIGNUM, BNDeleter>;

// Checking the characters first also turns away a leading minus sign, which BN_hex2bn would accept
// as part of a number.
bool IsHexNumber(std::string_view s) {
  if (s.empty() || s.size() > MaxNumberDigits) return false;
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

BNHandle NumberFromHex(const std::string& s) {
  if (!IsHexNumber(s)) return nullptr;
  BIGNUM* bn = nullptr;
  // BN_hex2bn allocates the number through the null pointer and returns how many digits it used; a
  // count below the text's length means that the text was not read whole.
  if (BN_hex2bn(&bn, s.c_str()) != static_cast<int>(s.size())) {
    BN_clear_free(bn);
    return nullptr;
  }
  return BNHandle(bn);
}

std::string NumberToHex(const BIGNUM* bn) {
  char* hex = BN_bn2hex(bn);
  if (hex == nullptr) return {};
  std::string text(hex);
  // The OpenSSL buffer may hold private digits, so it is wiped over its text length before it is
  // freed.
  OPENSSL_clear_free(hex, text.size());
  return text;
}

// The numbers of a key text in their order (q, p, g, y, x), or nothing when fewer than count are usable.
std::optional<std::vector<BNHandle>> ReadNumbers(std::string_view text, int count) {
  std::vector<BNHandle> numbers;
  for (const std::string& item : SplitCommaText(text)) {
    // Items without the prefix are skipped, and this is how the heading goes: its blanks split
    // "/DSA PUBLIC KEY" into "/DSA", "PUBLIC" and "KEY". The heading is not compared with the kind
    // of key asked for.
    if (item.compare(0, ItemPrefix.size(), ItemPrefix) != 0) continue;
    BNHandle bn = NumberFromHex(item.substr(ItemPrefix.size()));
    if (!bn) return std::nullopt;
    numbers.push_back(std::move(bn));
    // Reading stops at the count, so a private key text also serves as a public one: its fifth
    // number, x, is left unread.
    if (static_cast<int>(numbers.size()) == count) return numbers;
  }
  return std::nullopt;
}

bool KeyFromText(TDSAHandle& dsa, std::string_view text, bool with_private) {
  auto numbers = ReadNumbers(text, with_private ? PrivateFieldCount : PublicFieldCount);
  if (!numbers) return false;
  auto& n = *numbers;
  // The key is built in a separate object and moved into dsa as the last step, so a failure on the
  // way leaves the caller's key in place.
  TDSAHandle fresh(DSA_new());
  if (!fresh) return false;
  // set0 takes ownership only on success.
  if (DSA_set0_pqg(fresh.get(), n[1].get(), n[0].get(), n[2].get()) != 1) return false;
  // The DSA object now owns q, p and g; the handles must let go of them or they would be freed
  // twice. Before this point an early return frees them through the handles.
  for (int i = 0; i < 3; ++i) n[i].release();
  // A null x is how OpenSSL is told that the key has a public half only.
  BIGNUM* x = with_private ? n[4].get() : nullptr;
  if (DSA_set0_key(fresh.get(), n[3].get(), x) != 1) return false;
  n[3].release();
  if (with_private) n[4].release();
  dsa = std::move(fresh);
  return true;
}

bool HasParameters(const DSA* dsa) {
  const BIGNUM *p = nullptr, *q = nullptr, *g = nullptr;
  if (dsa == nullptr) return false;
  DSA_get0_pqg(dsa, &p, &q, &g);
  return p != nullptr && q != nullptr && g != nullptr;
}

std::string KeyToText(const DSA* dsa, bool with_private) {
  if (!HasParameters(dsa)) return {};
  const BIGNUM *p = nullptr, *q = nullptr, *g = nullptr, *y = nullptr, *x = nullptr;
  DSA_get0_pqg(dsa, &p, &q, &g);
  DSA_get0_key(dsa, &y, &x);
  // A null number is caught here, before any text is built, so the caller gets either a complete
  // text or an empty one.
  if (y == nullptr || (with_private && x == nullptr)) return {};
  std::string text = with_private ? "/DSA PRIVATE KEY" : "/DSA PUBLIC KEY";
  // The order q, p, g, y, x is the one that ReadNumbers and KeyFromText index by. For a public
  // text the fifth entry is null and ends the loop.
  for (const BIGNUM* bn : {q, p, g, y, with_private ? x : nullptr}) {
    if (bn == nullptr) break;
    const std::string hex = NumberToHex(bn);
    if (hex.empty()) return {};
    text += ",";
    text += ItemPrefix;
    text += hex;
  }
  return text;
}

}  // namespace

void DSADeleter::operator()(DSA* dsa) const noexcept { DSA_free(dsa); }

TDSAHandle GenerateDSAKey(int bits, std::span<const std::uint8_t> seed) {
  TDSAHandle dsa(DSA_new());
  if (!dsa) return {};
  // A seed is passed on only when it has at least 20 bytes: 19 bytes give a null seed and OpenSSL
  // picks its own, while 64 bytes are cut to the first 20.
  const bool use_seed = seed.size() >= GenerationSeedLength;
  const int made = DSA_generate_parameters_ex(dsa.get(), bits, use_seed ? seed.data() : nullptr,
                                              use_seed ? static_cast<int>(GenerationSeedLength) : 0, nullptr,
                                              nullptr, nullptr);
  if (made != 1 || DSA_generate_key(dsa.get()) != 1) {
    // OpenSSL queues errors per thread; emptying the queue keeps this failure from showing up in a
    // later, unrelated call.
    ERR_clear_error();
    return {};
  }
  return dsa;
}

TDSAHandle NewDSA() { return TDSAHandle(DSA_new()); }

void FreeDSA(TDSAHandle& dsa) { dsa.reset(); }

std::string DSAPublicKeyToText(const DSA* dsa) { return KeyToText(dsa, false); }

std::string DSAPrivateKeyToText(const DSA* dsa) { return KeyToText(dsa, true); }

bool DSAPublicKeyFromText(TDSAHandle& dsa, std::string_view text) { return KeyFromText(dsa, text, false); }

bool DSAPrivateKeyFromText(TDSAHandle& dsa, std::string_view text) { return KeyFromText(dsa, text, true); }

std::string SignDigest(DSA* dsa, TDigest20 digest) {
  if (!HasParameters(dsa) || DSA_get0_priv_key(dsa) == nullptr) return {};
  // DSA_size is the upper bound of the DER signature for this key. The real length varies from one
  // signature to the next and comes back in length.
  const int size = DSA_size(dsa);
  if (size <= 0) return {};
  std::vector<unsigned char> signature(static_cast<std::size_t>(size));
  unsigned int length = 0;
  if (DSA_sign(0, digest.data(), static_cast<int>(digest.size()), signature.data(), &length, dsa) != 1 ||
      length > signature.size()) {
    ERR_clear_error();
    return {};
  }
  std::string text = BytesToHex(std::span(signature).first(length));
  // VerifyDigest refuses anything above the same limit, so a longer text is not handed out. With a
  // 256-bit q the DER form takes at most 72 bytes, or 144 characters.
  return text.size() <= MaxSignatureTextLength ? text : std::string();
}

bool VerifyDigest(DSA* dsa, TDigest20 digest, std::string_view signature) {
  if (signature.size() > MaxSignatureTextLength) return false;
  if (!HasParameters(dsa) || DSA_get0_pub_key(dsa) == nullptr) return false;
  const auto bytes = HexToBytes(signature);
  if (!bytes) return false;
  // The result is 1 for a match, 0 for a mismatch and -1 for an error such as malformed DER, so it
  // must be compared with 1 and not tested as a truth value.
  const int verdict = DSA_verify(0, digest.data(), static_cast<int>(digest.size()), bytes->data(),
                                 static_cast<int>(bytes->size()), dsa);
  if (verdict != 1) ERR_clear_error();
  return verdict == 1;
}

std::string BytesToHex(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(2 * bytes.size());
  for (const std::uint8_t b : bytes) {
    text += HexDigits[b >> 4];
    text += HexDigits[b & 15];
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> HexToBytes(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  // Holds the first digit of a pair, or -1 between pairs. "4F" gives 4 x 16 + 15 = 79; in "4F7"
  // the 7 stays here and yields no byte.
  int high = -1;
  for (const char c : text) {
    const auto value = HexDigits.find(c);
    if (value == std::string_view::npos) return std::nullopt;
    if (high < 0) {
      high = static_cast<int>(value);
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + static_cast<int>(value)));
      high = -1;
    }
  }
  return bytes;
}

}  // namespace tesser
