/*
 * Seals one message for several recipients and opens such a message again. The body is encrypted
 * once under a random session key; that key, joined by a trust stamp, is sealed separately to each
 * recipient's public key. Opening runs the other way: a block tagged with one of the user's own
 * keys leads to the private key, that to the session key, and that to the body. Both directions
 * share the engine's key records, and a standard exception during the work becomes False with its
 * text in LastError.
 */
#include <algorithm>
#include <array>
#include <limits>
#include <set>

#include "crypto/QORCrypt.h"
#include "engine/KeyDB.h"
#include "engine/KeyTables.h"
#include "engine/MailHeader.h"
#include "engine/QORSec.h"
#include "engine/TextForms.h"
#include "engine/TrustStamp.h"
#include "platform/SecureWipe.h"
#include "proxy/EnvelopeBlock.h"
#include "proxy/EnvelopeSet.h"

namespace tesser {
namespace {

constexpr char kMissingKey[] = "Missing Public Key or Database Failure";
constexpr char kKeyLoadError[] = "Key Load Error ";
constexpr char kNoPrivateKey[] = "You do not have the required QOR Private Key to decrypt this message.";
constexpr std::int32_t kCipherBlockSize = 256;
constexpr char kQORKeyType[] = "QOR";

// Session keys, the plaintexts that carry them and private keys are wiped on every path.
struct TSessionSecrets {
  std::array<std::uint8_t, TEnvelopeLayout::SessionKeySize> Key{};
  std::string PassPhrase;
  MemoryStream Plain;
  MemoryStream PrivateKey;

  ~TSessionSecrets() {
    WipeBytes(Key);
    WipeString(PassPhrase);
    WipeStream(Plain);
    WipeStream(PrivateKey);
  }
};

// Progress totals are 32-bit: a message of 3,000,000,000 bytes counts as 2,147,483,647 instead of
// turning negative.
std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

// copy_n does no bounds check, so the span must hold at least RandomSize bytes.
std::array<std::uint8_t, TSecretKey::RandomSize> FirstRandomBytes(std::span<const std::uint8_t> random) {
  std::array<std::uint8_t, TSecretKey::RandomSize> first{};
  std::copy_n(random.begin(), first.size(), first.begin());
  return first;
}

}  // namespace

bool TEnvelopeSet::EncryptEnvelope(Stream& message, Stream& output,
                                   const std::vector<std::string>& recipients, std::string_view sender,
                                   std::string_view /*unused*/) {
  engine_.BeginOperation();
  if (!engine_.EnsureLoggedOn()) return false;
  TSessionSecrets secrets;
  try {
    // No key look-up for a message that could not carry the address.
    RequireEnvelopeAddress(sender);
    for (const std::string& address : recipients) RequireEnvelopeAddress(address);

    // The digest covers the message before compression, because AuthenticateMessage digests the
    // opened text. The rewind lets compression start at the first byte wherever digesting left the
    // stream.
    const TTesserCrypto::TMessageDigest digest = engine_.DigestStream(message);
    message.SetPosition(0);
    MemoryStream compressed;
    engine_.CompressStream(compressed, message);
    // One session key serves every recipient, since the body is written only once.
    for (std::uint8_t& byte : secrets.Key) byte = engine_.RandomGen.RandomByte();

    output.SetSize(0);
    output.SetPosition(0);
    WriteTextToStream(output, TEnvelopeLayout::Marker);
    for (const std::string& address : recipients) {
      // The rest of the pass reads engine_.RecipientKey, so the look-up comes first. One missing
      // key fails the whole message; the output then already holds the marker and the blocks of
      // earlier recipients, so it is not usable after False.
      if (!engine_.FindRecipientKey(address) || !engine_.RecipientKey.Encrypt) {
        engine_.LastError = kMissingKey;
        return false;
      }
      const std::string own_key_id = engine_.OwnKeyIdForAddress(sender);
      const std::string code =
          ComputeTrustCode(engine_.DatabaseSecret(), own_key_id, engine_.RecipientKey.KeyId);

      // Emptied for each recipient: the stamp depends on the key pair, and the plaintext must stay
      // 20 key bytes plus 58 stamp bytes, 78 in all, or DecryptEnvelope refuses it.
      secrets.Plain.Clear();
      secrets.Plain.WriteBuffer(secrets.Key);
      AppendTrustStamp(secrets.Plain, digest, code, engine_.RecipientKey.KeyId, own_key_id);

      MemoryStream public_key;
      {
        TKeysDB db;
        engine_.OpenKeysDB(db, engine_.RecipientsFile, engine_.SharedRecipientsFile);
        db.DecryptBlock1(engine_.RecipientKey, public_key);
        db.Close();
      }
      TQORCrypto crypto;
      PrepareCipher(crypto);
      crypto.SetBlockSize(kCipherBlockSize);
      crypto.SetGranularity(gBit);
      crypto.PublicKey().LoadFromStream(public_key);
      engine_.CipherDone = 0;
      engine_.CipherTotal = static_cast<std::int32_t>(TEnvelopeLayout::SessionKeySize);
      engine_.Progress.EncryptionPercent = 0;

      MemoryStream sealed;
      secrets.Plain.SetPosition(0);
      crypto.Encrypt(sealed, secrets.Plain, false, engine_.RecipientKey.KeyId);
      engine_.CipherDone = engine_.CipherTotal;
      engine_.CipherProgress();

      WriteEnvelopeRecipientBlock(output,
                                  {engine_.RecipientKey.KeyId, address, std::string(sender), sealed.Bytes()});
    }
    // Must stand right before the body: the reader takes the position after this tag as the start
    // of the body.
    WriteEnvelopeEndTag(output);

    TSecretKey body_seal;
    const auto random = FirstRandomBytes(engine_.RandomBytes());
    body_seal.SetRandomBytes(random);
    body_seal.ShowProgress = engine_.ShowProgress;
    body_seal.OnProgress = [this](TCombiner&) { engine_.CipherProgress(); };
    engine_.CipherDone = 0;
    engine_.CipherTotal = ClampToInt32(message.Size());
    // The 20 key bytes become a pass phrase of 40 hex characters; DecryptEnvelope has to derive it
    // the same way.
    secrets.PassPhrase = BytesToUpperHex(secrets.Key);
    compressed.SetPosition(0);
    body_seal.Encrypt(output, compressed, secrets.PassPhrase);
    return true;
  } catch (const std::exception& e) {
    engine_.LastError = kKeyLoadError + std::string(e.what());
    return false;
  }
}

bool TEnvelopeSet::DecryptEnvelope(Stream& input, Stream& output) {
  engine_.BeginOperation();
  if (!engine_.EnsureLoggedOn()) return false;
  TSessionSecrets secrets;
  try {
    input.SetPosition(0);
    std::string marker(TEnvelopeLayout::Marker.size(), '\0');
    if (input.Read(marker.data(), marker.size()) != marker.size() || marker != TEnvelopeLayout::Marker)
      return false;

    // Every block is read up to the end tag, also after the one that opens: the body follows the tag.
    // Tags are matched against the user's own key IDs in memory, so that a message of many blocks costs
    // no more than one key look-up.
    TEnvelopeRecipientBlock block;
    // The loop overwrites block with each further recipient, so the one that opens is kept here.
    TEnvelopeRecipientBlock opening;
    bool found = false;
    {
      TKeysDB db;
      engine_.OpenKeysDB(db, engine_.MyKeysFile, engine_.SharedKeysFile);
      std::set<std::string, std::less<>> own_key_ids;
      for (const std::string* file : {&engine_.MyKeysFile, &engine_.SharedKeysFile})
        if (!file->empty())
          for (std::string& id : ListKeyIdsByType(KeyTypeMask(kQORKeyType), *file))
            own_key_ids.insert(std::move(id));
      while (ReadEnvelopeRecipientBlock(input, block)) {
        if (found || !own_key_ids.contains(block.KeyTag)) continue;
        TKeyRecord own_key;
        if (!db.FindKey(block.KeyTag, own_key)) continue;
        // A private key that cannot be unlocked is wiped and the search goes on, since a later
        // block may name another own key.
        if (db.DecryptBlock2(own_key, secrets.PrivateKey)) {
          opening = std::move(block);
          engine_.OwnKey = std::move(own_key);
          found = true;
        } else {
          WipeStream(secrets.PrivateKey);
          secrets.PrivateKey.Clear();
        }
      }
      db.Close();
    }
    // Right only after the loop has consumed the end tag; the body is decrypted from here.
    const std::int64_t body_position = input.Position();
    if (!found) {
      engine_.LastError = kNoPrivateKey;
      return false;
    }

    TQORCrypto crypto;
    PrepareCipher(crypto);
    crypto.PrivateKey().LoadFromStream(secrets.PrivateKey);
    MemoryStream sealed(opening.SealedBlock);
    crypto.Decrypt(secrets.Plain, sealed);
    // The fixed offsets below rely on this size; with a shorter plaintext the spans would reach
    // beyond its end.
    if (secrets.Plain.Size() != static_cast<std::int64_t>(TEnvelopeLayout::SessionPlainSize))
      throw EEnvelopeFormat("session block of " + std::to_string(secrets.Plain.Size()) + " bytes");
    const std::span<const std::uint8_t> session(secrets.Plain.Bytes());

    TSecretKey body_seal;
    const auto random = FirstRandomBytes(engine_.RandomBytes());
    body_seal.SetRandomBytes(random);
    secrets.PassPhrase = BytesToUpperHex(session.first(TEnvelopeLayout::SessionKeySize));
    MemoryStream body;
    body_seal.Decrypt(body, input, body_position, secrets.PassPhrase);
    WriteOpenedBody(body.Bytes(), output);

    // Filled only once the body has been opened and written, so an earlier failure leaves these
    // fields unchanged. The stamp starts at byte 20, straight after the session key.
    AuthRecord.SenderAddress = opening.SenderAddress;
    AuthRecord.RecipientAddress = opening.RecipientAddress;
    SenderAddress = opening.SenderAddress;
    RecipientAddress = opening.RecipientAddress;
    ReadTrustStamp(session.subspan<TEnvelopeLayout::SessionKeySize, TrustStampSize>(), AuthRecord);
    return true;
  } catch (const std::exception& e) {
    engine_.LastError = kKeyLoadError + std::string(e.what());
    return false;
  }
}

}  // namespace tesser
