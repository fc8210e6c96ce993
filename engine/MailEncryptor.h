#pragma once
// The engine's "MAIL" encryption as the spool writer uses it (TSMTPFile.WriteEnvelopes and
// SendEnvelopesByMapi): prepare a composed message once, then encrypt it for one recipient at a time.
// TTesserCrypto implements it; tests use a fake.
#include <string>

#include "platform/SHA1.h"
#include "platform/Stream.h"

namespace tesser {

class IMailEncryptor {
 public:
  virtual ~IMailEncryptor() = default;

  // Compresses (or stores) the whole message into prepared and gives its digest; false on failure,
  // with the reason in the engine.
  virtual bool PrepareMail(Stream& message, Stream& prepared, TSHA1Digest& digest) = 0;
  // Writes the "MAIL" message for recipient into out; false when the recipient has no usable key or
  // the encryption fails.
  virtual bool EncryptMail(Stream& prepared, Stream& out, const TSHA1Digest& digest,
                           const std::string& sender, const std::string& senderName,
                           const std::string& recipient) = 0;
  // After a successful EncryptMail: whether the key record used for that recipient lets the subject be
  // shown on the envelope (SUB_CNTL_SHOWSUBJECT).
  virtual bool RecipientShowsSubject() const = 0;
};

}  // namespace tesser
