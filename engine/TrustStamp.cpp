/*
 * Builds the stamp in a fixed array and writes it in one piece, and computes the trust code, of
 * whose 40 characters a stamp has room for 14. Mind the argument order: AppendTrustStamp takes the
 * recipient's key ID before the sender's, ComputeTrustCode the sender's first, and the compiler
 * cannot tell them apart.
 */
#include "engine/TrustStamp.h"

#include <algorithm>
#include <array>

#include "engine/TextForms.h"
#include "platform/SecureWipe.h"

namespace tesser {
namespace {

using TStamp = std::array<std::uint8_t, TrustStampSize>;

// Copies the text up to its first zero or the field's width; the rest of the field stays zero.
void PutField(TStamp& stamp, std::size_t offset, std::size_t width, std::string_view text) {
  // Without a zero, find gives npos and the width decides.
  text = text.substr(0, std::min(width, text.find('\0')));
  std::copy(text.begin(), text.end(), stamp.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

void AppendTrustStamp(Stream& stream, std::span<const std::uint8_t, 20> digest, std::string_view code,
                      std::string_view recipient_key_id, std::string_view sender_key_id) {
  // The zero fill supplies the separators: bytes 2, 39, 54 and 57 are never written.
  TStamp stamp{};
  PutField(stamp, 0, 2, "T3");
  PutField(stamp, 3, 8, sender_key_id);
  PutField(stamp, 11, 8, recipient_key_id);
  std::copy(digest.begin(), digest.end(), stamp.begin() + 19);
  PutField(stamp, 40, TrustStampCodeLength, code);
  PutField(stamp, 55, 2, "3T");
  stream.Seek(0, SeekOrigin::End);
  stream.WriteBuffer(stamp);
}

std::string ComputeTrustCode(std::string_view secret, std::string_view sender_key_id,
                             std::string_view recipient_key_id) {
  // The recipient leads whatever the parameter order; another order gives another code.
  std::string text(recipient_key_id);
  text += secret;
  text += sender_key_id;
  std::string code = SHA1Hex(text);
  WipeString(text);  // holds the database secret
  return code;
}

}  // namespace tesser
