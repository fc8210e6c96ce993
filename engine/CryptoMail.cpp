#include <algorithm>
#include <limits>
#include <span>
#include <string>

#include <memory>

#include "crypto/OldQORCrypt.h"
#include "crypto/QORCrypt.h"
#include "engine/CryptoCom.h"
#include "engine/KeyDB.h"
#include "engine/MailHeader.h"
#include "engine/TrustStamp.h"

namespace tesser {
namespace {

constexpr char kMailFailed[] = " Encrypt MAIL FAILED";
constexpr char kKeyNotFound[] = "Key Not in Database as expected";
constexpr char kKeyFailedTest[] = "Key failed Test.";
constexpr char kKeyLoadError[] = "Key Load Error ";
// A recipient key that is not there yet may be on its way in (another program importing it).
constexpr int kKeyLookupRetries = 3;
constexpr int kKeyLookupWait = 5;
constexpr std::int32_t kCipherBlockSize = 256;

// The prepared message from its start, then the recipient's stamp: the plaintext of one "MAIL" message,
// read in place rather than copied. Read-only.
class TPlaintextStream : public Stream {
 public:
  TPlaintextStream(Stream& prepared, std::span<const std::uint8_t> stamp)
      : prepared_(prepared), prepared_size_(prepared.Size()), stamp_(stamp) {
    prepared_.SetPosition(0);
  }

  std::size_t Read(void* buffer, std::size_t count) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t got = 0;
    if (position_ < prepared_size_) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(count, prepared_size_ - position_));
      got = prepared_.Read(out, want);
      position_ += static_cast<std::int64_t>(got);
      // A prepared stream that ends before its size is short; the stamp never follows a gap.
      if (got < want) return got;
    }
    const std::int64_t into_stamp = position_ - prepared_size_;
    if (got < count && into_stamp >= 0 && into_stamp < static_cast<std::int64_t>(stamp_.size())) {
      const auto take = std::min(count - got, stamp_.size() - static_cast<std::size_t>(into_stamp));
      std::copy_n(stamp_.begin() + into_stamp, take, out + got);
      got += take;
      position_ += static_cast<std::int64_t>(take);
    }
    return got;
  }
  std::size_t Write(const void*, std::size_t) override { throw EWriteError("Stream write error"); }
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    if (offset != 0 || origin != SeekOrigin::Current) throw EStreamError("Stream seek error");
    return position_;
  }
  std::int64_t Size() const override { return prepared_size_ + static_cast<std::int64_t>(stamp_.size()); }
  void SetSize(std::int64_t) override { throw EStreamError("Stream size error"); }

 private:
  Stream& prepared_;
  std::int64_t prepared_size_;
  std::span<const std::uint8_t> stamp_;
  std::int64_t position_ = 0;
};

}  // namespace

bool TTesserCrypto::EncryptMail(Stream& prepared, MemoryStream& out, const TMessageDigest& digest,
                                std::string_view sender, std::string_view /*sender_name*/,
                                std::string_view recipient) {
  bool result = false;
  try {
    LastError.clear();
    Progress.Encrypting = 1;
    Progress.EncryptionText = "Encrypting for " + std::string(recipient);
    prepared.SetPosition(0);
    result = EncryptForRecipient(digest, prepared, recipient, sender, out);
    if (!result) LastError += kMailFailed;
    Progress.Encrypting = 0;
    if (OnMessageEncrypted) {
      bool continue_ = true;
      OnMessageEncrypted(*this, out, std::string(recipient), result, continue_);
    }
  } catch (const std::exception& e) {
    Progress.Encrypting = 0;
    LastError = e.what();
    result = false;
    if (ErrorCode == EngineError::None) ErrorCode = EngineError::Other;
  }
  return result;
}

bool TTesserCrypto::EncryptForRecipient(const TMessageDigest& digest, Stream& prepared,
                                        std::string_view recipient, std::string_view sender,
                                        MemoryStream& out) {
  bool writing = false;
  try {
    // Refused before the look-ups: no key makes such an address fit the head.
    if (recipient.size() > TMailHeader::MaxAddressLength) {
      LastError =
          "Recipient address longer than " + std::to_string(TMailHeader::MaxAddressLength) + " characters.";
      return false;
    }
    PolicyForAddress(sender);
    bool found = FindRecipientKey(recipient);
    for (int retry = 0; !found && retry < kKeyLookupRetries; ++retry) {
      BusyWait(kKeyLookupWait, Services().Wait);
      found = FindRecipientKey(recipient);
    }
    LastError = found ? kKeyFailedTest : kKeyNotFound;
    if (!found || !RecipientKey.Encrypt) return false;
    const std::string key_id = RecipientKey.KeyId;
    if (key_id.size() != TMailHeader::KeyIdLength) {
      LastError = "Recipient key ID " + key_id + " is not of " + std::to_string(TMailHeader::KeyIdLength) +
                  " characters.";
      return false;
    }

    // This recipient's plaintext: the prepared message and this recipient's stamp alone.
    MemoryStream stamp;
    const std::string own_key_id = OwnKeyIdForAddress(sender);
    AppendTrustStamp(stamp, digest, ComputeTrustCode(DatabaseSecret(), own_key_id, key_id), key_id,
                     own_key_id);

    MemoryStream key_stream;
    {
      TKeysDB db;
      OpenKeysDB(db, RecipientsFile, SharedRecipientsFile);
      db.DecryptBlock1(RecipientKey, key_stream);
      db.Close();
    }

    // The control's build encrypts with the older generation, which keeps its powers in table files.
    std::unique_ptr<TCustomQORCrypto> cipher;
    if (Build == TEngineBuild::Control)
      cipher = std::make_unique<oldgen::TQORCrypto>();
    else
      cipher = std::make_unique<TQORCrypto>();
    TCustomQORCrypto& crypto = *cipher;
    crypto.OnProgress = [this](TCustomQORCrypto&) { CipherProgress(); };
    crypto.OnBeforeExponentiate = [this](TCustomQORCrypto&) { BeforeExponentiate(); };
    crypto.OnAfterExponentiate = [this](TCustomQORCrypto&) { AfterExponentiate(); };
    crypto.SetTableDirectory(PowerTableFolder);
    crypto.SetBlockSize(kCipherBlockSize);
    crypto.SetGranularity(gBit);
    LastError.clear();
    try {
      crypto.PublicKey().LoadFromStream(key_stream);
    } catch (const std::exception& e) {
      LastError = kKeyLoadError + std::string(e.what());
      return false;
    }

    // Callers reuse one out stream for every recipient: nothing of an earlier message may stay in it.
    writing = true;
    TPlaintextStream plain(prepared, stamp.Bytes());
    out.Clear();
    // The head, the key and cipher headers (a few hundred bytes), then as many bytes as the plaintext.
    out.Reserve(static_cast<std::size_t>(plain.Size()) + 4096);
    WriteMailHeader(out, recipient, key_id);
    CipherDone = 0;
    Progress.EncryptionPercent = 0;
    CipherTotal = static_cast<std::int32_t>(
        std::min<std::int64_t>(plain.Size(), std::numeric_limits<std::int32_t>::max()));
    crypto.RandomGen = &RandomGen;
    crypto.Encrypt(out, plain, false, key_id);
    CipherDone = CipherTotal;
    CipherProgress();
    return true;
  } catch (const std::exception& e) {
    LastError = e.what();
    if (writing) out.Clear();  // no half message that looks whole
    return false;
  }
}

}  // namespace tesser
