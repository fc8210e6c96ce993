#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "crypto/QORCrypt.h"
#include "engine/KeyDB.h"
#include "engine/QORSec.h"
#include "engine/TextForms.h"
#include "engine/TrustStamp.h"
#include "platform/SecureWipe.h"
#include "proxy/EnvelopeSet.h"
#include "proxy/MailHeadReader.h"

namespace tesser {
namespace {

constexpr char kCorrupt[] = "The QOR Encrypted Message was corrupt.";
constexpr char kSenderNotFound[] = "Sender ID Not Found";
constexpr char kNoPrivateKey[] = "You do not have the required QOR Private Key to decrypt this message.";
constexpr char kCannotDecrypt[] =
    "The QOR Encrypted Data can not be decrypted. The data may be corrupt or have been altered in transit.";
constexpr char kUserAbort[] = "User Abort Decryption";
constexpr std::size_t kSenderTextLength = 150;
constexpr std::size_t kShortString = 255;

// The sender named by the first "PKYI:", else "From: ", else "REPLY-TO: ": the rest of that line within
// 150 characters and, when it holds "<", what follows up to ">".
std::optional<std::string> FindSender(std::string_view message) {
  for (std::string_view tag : {"PKYI:", "From: ", "REPLY-TO: "}) {
    const std::size_t found = message.find(tag);
    if (found == std::string_view::npos) continue;
    std::string_view text = message.substr(found + tag.size(), kSenderTextLength);
    text = text.substr(0, text.find_first_of("\r\n"));
    if (const std::size_t open = text.find('<'); open != std::string_view::npos) {
      text.remove_prefix(open + 1);
      text = text.substr(0, text.find('>'));
    }
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::string();
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    return std::string(text);
  }
  return std::nullopt;
}

std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool TEnvelopeSet::DecryptMailMessage(Stream& input, Stream& output) {
  MemoryStream plain;
  try {
    input.SetPosition(0);
    const TMailHead head = ReadMailHead(input);
    engine_.Progress.Encrypting = 1;
    std::string text;
    if (!DecryptStream(input, plain, input.Size(), text, head.KeyRef)) {
      WipeStream(plain);
      return false;
    }

    // The writer puts the stamp last; what precedes it is the message or its container.
    const std::span<const std::uint8_t> opened(plain.Bytes());
    std::optional<std::span<const std::uint8_t, TrustStampSize>> stamp;
    std::span<const std::uint8_t> body = opened;
    if (opened.size() >= TrustStampSize) {
      const auto last = opened.last<TrustStampSize>();
      // Both markers: a message without a stamp that happens to hold "T3" there keeps its last bytes.
      if (last[0] == 'T' && last[1] == '3' && last[55] == '3' && last[56] == 'T') {
        stamp = last;
        body = opened.first(opened.size() - TrustStampSize);
      }
    }
    const std::int64_t start = output.Seek(0, SeekOrigin::End);
    WriteOpenedBody(body, output);

    std::string message(static_cast<std::size_t>(output.Size() - start), '\0');
    output.SetPosition(start);
    output.ReadBuffer(message.data(), message.size());
    const std::optional<std::string> sender = FindSender(message);
    if (!sender) {
      // A message that does not open leaves no plaintext behind in the caller's output.
      output.SetSize(start);
      engine_.LastError = kSenderNotFound;
      WipeStream(plain);
      return false;
    }
    AuthRecord.SenderAddress = sender->substr(0, kShortString);
    AuthRecord.RecipientAddress = head.Recipient;
    SenderAddress = AuthRecord.SenderAddress;
    RecipientAddress = AuthRecord.RecipientAddress;
    if (stamp) ReadTrustStamp(*stamp, AuthRecord);
    WipeStream(plain);
    return true;
  } catch (const std::exception&) {
    WipeStream(plain);
    engine_.LastError = kCorrupt;
    return false;
  }
}

bool TEnvelopeSet::DecryptStream(Stream& source, Stream& dest, std::int64_t max_length, std::string& text,
                                 std::string_view key_ref) {
  if (key_ref == kPasswordKeyRef) return DecryptWithPassword(source, dest, max_length, text);
  return DecryptWithPrivateKey(source, dest, key_ref);
}

bool TEnvelopeSet::DecryptWithPrivateKey(Stream& source, Stream& dest, std::string_view key_ref) {
  MemoryStream private_key;
  try {
    bool found = false;
    {
      TKeysDB db;
      engine_.OpenKeysDB(db, engine_.MyKeysFile, engine_.SharedKeysFile);
      found = db.FindKey(key_ref, engine_.OwnKey) && db.DecryptBlock2(engine_.OwnKey, private_key);
      db.Close();
    }
    if (!found) {
      WipeStream(private_key);
      engine_.LastError = kNoPrivateKey;
      return false;
    }
    TQORCrypto crypto;
    PrepareCipher(crypto);
    crypto.PrivateKey().LoadFromStream(private_key);
    WipeStream(private_key);
    engine_.CipherDone = 0;
    engine_.CipherTotal = ClampToInt32(source.Size());
    engine_.Progress.EncryptionPercent = 0;
    crypto.Decrypt(dest, source);
    engine_.CipherDone = engine_.CipherTotal;
    engine_.CipherProgress();
    return true;
  } catch (const std::exception&) {
    WipeStream(private_key);
    engine_.LastError = kCannotDecrypt;
    return false;
  }
}

bool TEnvelopeSet::DecryptWithPassword(Stream& source, Stream& dest, std::int64_t /*max_length*/,
                                       std::string& text) {
  text.clear();
  std::string password;
  std::string pass_phrase;
  struct Wipe {
    std::string& a;
    std::string& b;
    ~Wipe() {
      WipeString(a);
      WipeString(b);
    }
  } wipe{password, pass_phrase};

  bool try_again = true;
  if (engine_.OnPassword) {
    engine_.OnPassword(engine_, "", password, try_again);
  } else if (!engine_.Ui().PromptText("Decrypt using Password", "Enter a Password", true, password)) {
    try_again = false;
  }
  // A cleared TryAgain is the person's Cancel: nothing was opened.
  if (!try_again) {
    engine_.LastError = kUserAbort;
    return false;
  }
  try {
    pass_phrase = SHA1Hex(password);
    engine_.Progress.EncryptionPercent = 50;
    TSecretKey seal;
    std::array<std::uint8_t, TSecretKey::RandomSize> random{};
    const auto fresh = engine_.RandomBytes();
    std::copy_n(fresh.begin(), random.size(), random.begin());
    seal.SetRandomBytes(random);
    seal.Decrypt(dest, source, source.Position(), pass_phrase);
    dest.SetPosition(0);
    engine_.Progress.EncryptionPercent = 100;
    return true;
  } catch (const std::exception&) {
    engine_.LastError = kCannotDecrypt;
    return false;
  }
}

}  // namespace tesser
