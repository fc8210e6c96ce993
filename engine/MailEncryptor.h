#pragma once
// The engine's "MAIL" encryption as the spool writer uses it (TSMTPFile.WriteEnvelopes and
// SendEnvelopesByMapi): prepare a composed message once, then encrypt it for one recipient at a time.
// TTesserCrypto implements it; tests of the writer alone use a fake.
#include <string_view>

#include "platform/SHA1.h"
#include "platform/Stream.h"

namespace tesser {

class IMailEncryptor {
 public:
  virtual ~IMailEncryptor() = default;

  // With prepare: the digest of the whole message, and the message compressed (or stored) into
  // prepared. Without: only the compression status of a message prepared earlier. False on failure,
  // with the reason in the engine.
  virtual bool PrepareMail(Stream& message, Stream& prepared, bool prepare, TSHA1Digest& digest) = 0;
  // Writes the "MAIL" message for recipient into out, which it replaces; false when the recipient has
  // no usable key or the encryption fails.
  virtual bool EncryptMail(Stream& prepared, MemoryStream& out, const TSHA1Digest& digest,
                           std::string_view sender, std::string_view sender_name,
                           std::string_view recipient) = 0;
  // After a successful EncryptMail: whether the key record used for that recipient lets the subject be
  // shown on the envelope (SUB_CNTL_SHOWSUBJECT).
  virtual bool RecipientShowsSubject() const = 0;
};

}  // namespace tesser
