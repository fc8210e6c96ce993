#pragma once
// TEnvelopeSet: the engine's envelope set, the operations with which every program that receives mail
// opens "MAIL" and "FMT2" messages and judges the sender's trust stamp, and with which the proxy seals
// one message for several recipients. It acts on one engine (a TTesserCrypto, or the TTesserMGR of the
// desktop program): the session, settings, random generator, progress record, working key records and
// last error are the engine's, what authentication found is the set's. No sockets, no windows: the
// proxy's routers, the viewer, the desktop and the control make one beside each engine they use.
//
// EnvelopeFmt2.cpp writes and opens "FMT2" messages, EnvelopeMail.cpp opens "MAIL" messages,
// EnvelopeAuthenticate.cpp judges them, EnvelopeLookups.cpp answers the routers' look-ups,
// SenderKeyHeaders.cpp writes the key header lines of outgoing mail.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/CryptoCom.h"
#include "proxy/AuthRecord.h"
#include "proxy/ControlEntry.h"

namespace tesser {

class TQORCrypto;

class TEnvelopeSet {
 public:
  explicit TEnvelopeSet(TTesserCrypto& engine) : engine_(engine) {}
  TEnvelopeSet(const TEnvelopeSet&) = delete;
  TEnvelopeSet& operator=(const TEnvelopeSet&) = delete;

  TTesserCrypto& Engine() const { return engine_; }

  // A compressed body may expand to no more than this; a bigger one counts as corrupt.
  static constexpr std::size_t DefaultMaxOpenedSize = std::size_t{128} << 20;

  // --- What the last authentication found (the events are the engine's) ------------------------------
  TAuthRecord AuthRecord;
  std::uint8_t AuthResult = 0;  // 0 to 3 (2: the contents verified, +1: the sender's code), 255: no stamp
  std::string AuthReport;
  std::string SenderAddress;
  std::string RecipientAddress;
  Stream* DecryptedStream = nullptr;  // the caller's output of the last authentication; not owned
  // The routing controls of the last LoadControlRecord.
  TControlEntry InboundControl;
  TControlEntry OutboundControl;
  std::size_t MaxOpenedSize = DefaultMaxOpenedSize;

  // --- "FMT2" messages (EnvelopeFmt2.cpp) ------------------------------------------------------------
  // Seals the message once under a fresh session key and the session key (with a trust stamp) for each
  // recipient's public key into output, which is replaced. False with the engine's LastError when a
  // recipient has no key that may be used ("Missing Public Key or Database Failure") or anything else
  // fails ("Key Load Error " + why); output is then to be discarded. The last argument is not read.
  bool EncryptEnvelope(Stream& message, Stream& output, const std::vector<std::string>& recipients,
                       std::string_view sender, std::string_view unused);
  // Opens an "FMT2" message through the first block that names one of the user's own keys and appends
  // the plaintext to output; fills the addresses and the stamp of AuthRecord. False for anything but
  // "FMT2" (no text), without such a key ("You do not have the required QOR Private Key to decrypt this
  // message."), and for any fault of the message ("Key Load Error " + why).
  bool DecryptEnvelope(Stream& input, Stream& output);

  // --- "MAIL" messages (EnvelopeMail.cpp) -----------------------------------------------------------
  // Opens a "MAIL" message, appends the message to output, finds the sender and unpacks the stamp.
  bool DecryptMailMessage(Stream& input, Stream& output);
  // "PASSWORD" opens with a password, any other key reference with that own private key; both read the
  // source from its position.
  bool DecryptStream(Stream& source, Stream& dest, std::int64_t max_length, std::string& text,
                     std::string_view key_ref);
  bool DecryptWithPrivateKey(Stream& source, Stream& dest, std::string_view key_ref);
  // Asks OnPassword, or the UI's input box, for the password; text is emptied. False with "User Abort
  // Decryption" when the person cancels.
  bool DecryptWithPassword(Stream& source, Stream& dest, std::int64_t max_length, std::string& text);

  // --- Authentication (EnvelopeAuthenticate.cpp) ----------------------------------------------------
  // Opens an "FMT2" or "MAIL" message into output (replaced), judges its stamp against the trust file,
  // trusting a sender's code on first contact, and fires the engine's OnAuthenticated (result 3) or
  // OnNotAuthenticated. False when it does not open: output then holds the input, with "Attached QOR"
  // overwritten by a notice.
  bool AuthenticateMessage(Stream& input, Stream& output);

  // --- Look-ups of the routers (EnvelopeLookups.cpp) ------------------------------------------------
  // Whether received mail of this size is to be opened: ENCTYPE 0 yes, 2 up to ENCSIZE bytes, else no.
  bool DecryptionEnabled(std::int64_t size) const;
  // The user's own QOR key ID for the address (or its domain), else "NO KEY".
  void OwnKeyRefForAddress(std::string_view address, std::string& key_ref);
  // InboundControl and OutboundControl from the "CTL" row of the address, else of "*@" + its domain,
  // else of "*@*"; empty entries when there is none.
  void LoadControlRecord(std::string_view address);

  // --- Key header lines of outgoing mail (SenderKeyHeaders.cpp) ---------------------------------------
  // Writes, from position 0 of the stream, the key header lines (SenderKeyHeaderLines, each ended by
  // CR LF) of the user's own QOR key for the address (or its domain), which is left in OwnKey; True
  // when they were written. The address is the policy's DefinedKey when its WhichKey is 1, else the
  // sender; when that is empty the user's DefaultEmail. False with nothing written when the policy's
  // WhenKey is 1, there is no address, it holds a line break or the key tables cannot be read
  // (LastError). False with only the line kNoPrivateKeyLine + address when there is no such key; the
  // control's build (the engine's Build) writes nothing then.
  bool AppendSenderKeyHeaders(Stream& stream, std::string_view sender);

 private:
  // The progress hooks, power-table folder and random generator of the engine.
  void PrepareCipher(TQORCrypto& crypto);
  // Writes the opened body, expanded when it is a "SPIS" container, at output's end.
  void WriteOpenedBody(std::span<const std::uint8_t> body, Stream& output);
  // "Attached QOR" overwritten in output, which is replaced by the input.
  void ReturnRawInput(Stream& input, Stream& output);

  TTesserCrypto& engine_;
};

}  // namespace tesser
