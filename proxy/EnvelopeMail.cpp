/*
 * Opens a "MAIL" message and appends its plaintext to the caller's output. DecryptMailMessage
 * reads the head, whose key reference chooses between a password and the user's own private key;
 * the opened bytes pass through a TOpenedMailBody, which then yields the sender and the trust
 * stamp for AuthRecord. Failures come back as false with the engine's LastError set, and
 * DecryptMailMessage cuts output back to its former length.
 */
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
#include "proxy/OpenedMailBody.h"

namespace tesser {
namespace {

constexpr char kCorrupt[] = "The QOR Encrypted Message was corrupt.";
constexpr char kSenderNotFound[] = "Sender ID Not Found";
constexpr char kNoPrivateKey[] = "You do not have the required QOR Private Key to decrypt this message.";
constexpr char kCannotDecrypt[] =
    "The QOR Encrypted Data can not be decrypted. The data may be corrupt or have been altered in transit.";
constexpr char kUserAbort[] = "User Abort Decryption";
constexpr std::size_t kShortString = 255;

// What the container saved, in whole percent of what it holds.
int SavedPercent(std::uint64_t container_size, std::uint64_t original_size) {
  if (original_size == 0) return 0;
  // 300 bytes that held 1000 give kept 30, so 70 percent saved. A container no smaller than its
  // contents gives 0 instead of a negative number.
  const std::uint64_t kept = 100 * container_size / original_size;
  return kept >= 100 ? 0 : static_cast<int>(100 - kept);
}

std::int32_t ClampToInt32(std::int64_t value) {
  // A size above 2147483647 stays at that value instead of wrapping to a negative total.
  return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool TEnvelopeSet::DecryptMailMessage(Stream& input, Stream& output) {
  // Stays -1 until the end of output is known, which tells the handler below whether there is
  // anything to cut back.
  std::int64_t start = -1;
  try {
    input.SetPosition(0);
    const TMailHead head = ReadMailHead(input);
    engine_.Progress.Encrypting = 1;
    start = output.Seek(0, SeekOrigin::End);
    // The plaintext goes through the body on to the output as the cipher opens it; the writer put the
    // stamp last.
    TOpenedMailBody body(output, MaxOpenedSize);
    body.OnContainer = [this] {
      engine_.Progress.CompressionText = "Decompressing Message";
      engine_.Progress.Compressing = 1;
      engine_.Progress.CompressionPercent = 0;
    };
    bool opened = false;
    if (head.KeyRef == kPasswordKeyRef) {
      // DecryptWithPassword rewinds its destination, so it gets a buffer of its own, and the body
      // receives the bytes only once the opening has succeeded.
      MemoryStream plain;
      std::string text;
      opened = DecryptWithPassword(input, plain, input.Size(), text);
      if (opened) body.WriteBuffer(plain.Bytes());
      WipeStream(plain);
    } else {
      opened = DecryptWithPrivateKey(input, body, head.KeyRef);
    }
    std::optional<std::array<std::uint8_t, TrustStampSize>> stamp;
    if (opened) {
      try {
        stamp = body.Finish();
      } catch (...) {
        // The outer handler sets only LastError and output's size, so the flag is put back here
        // before the exception goes on.
        engine_.Progress.Compressing = 0;
        throw;
      }
    }
    if (!opened) {
      // The private key path writes while it decrypts and may have left part of the text.
      // LastError already holds the reason from the method that failed.
      output.SetSize(start);
      return false;
    }
    if (body.Compressed()) {
      engine_.Progress.CompressionPercent = 100;
      engine_.Progress.Compressing = 0;
      engine_.Progress.CompressionText =
          "Compression had saved " + std::to_string(SavedPercent(body.ContainerSize(), body.OpenedSize())) +
          "%";
      engine_.FireProgress();
    } else {
      engine_.Progress.CompressionText = "Message was not compressed";
      engine_.Progress.CompressionPercent = 0;
    }

    const std::optional<std::string> sender = body.Sender();
    if (!sender) {
      // A message that does not open leaves no plaintext behind in the caller's output.
      output.SetSize(start);
      engine_.LastError = kSenderNotFound;
      return false;
    }
    // The sender is cut to 255 characters; the recipient needs no cut, as its length came from a
    // single byte.
    AuthRecord.SenderAddress = sender->substr(0, kShortString);
    AuthRecord.RecipientAddress = head.Recipient;
    SenderAddress = AuthRecord.SenderAddress;
    RecipientAddress = AuthRecord.RecipientAddress;
    if (stamp) ReadTrustStamp(*stamp, AuthRecord);
    return true;
  } catch (const std::exception&) {
    if (start >= 0) output.SetSize(start);
    engine_.LastError = kCorrupt;
    return false;
  }
}

bool TEnvelopeSet::DecryptStream(Stream& source, Stream& dest, std::int64_t max_length, std::string& text,
                                 std::string_view key_ref) {
  if (key_ref == kPasswordKeyRef) return DecryptWithPassword(source, dest, max_length, text);
  // max_length and text play no part on this path; text stays as the caller passed it.
  return DecryptWithPrivateKey(source, dest, key_ref);
}

bool TEnvelopeSet::DecryptWithPrivateKey(Stream& source, Stream& dest, std::string_view key_ref) {
  MemoryStream private_key;
  try {
    bool found = false;
    {
      TKeysDB db;
      engine_.OpenKeysDB(db, engine_.MyKeysFile, engine_.SharedKeysFile);
      // The row found stays in the engine's OwnKey. Its private key is unlocked into private_key
      // only when FindKey succeeded, and the table is closed before the cipher starts.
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
    // This copy is wiped as soon as the cipher has loaded it, not after the whole message has been
    // decrypted.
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
  // A destructor does the wiping, so the password and the pass phrase are cleared on each way out,
  // Cancel and exceptions included.
  struct Wipe {
    std::string& a;
    std::string& b;
    ~Wipe() {
      WipeString(a);
      WipeString(b);
    }
  } wipe{password, pass_phrase};

  // Starts as true, so a handler that leaves it alone lets the opening go on. The input box is
  // used only when no OnPassword is set.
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
    // The pass phrase is the hex text of the password's SHA-1 hash, so the sealing side has to
    // form it in the same way.
    pass_phrase = SHA1Hex(password);
    engine_.Progress.EncryptionPercent = 50;
    TSecretKey seal;
    std::array<std::uint8_t, TSecretKey::RandomSize> random{};
    const auto fresh = engine_.RandomBytes();
    std::copy_n(fresh.begin(), random.size(), random.begin());
    seal.SetRandomBytes(random);
    // Called from DecryptMailMessage, the source stands just behind the head, where the cipher
    // stream begins.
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
