#include <algorithm>
#include <string>

#include "engine/EncryptedIniValue.h"
#include "platform/SHA1.h"
#include "proxy/EncryptedIniWriter.h"
#include "proxy/EnvelopeBlock.h"
#include "proxy/EnvelopeSet.h"

namespace tesser {
namespace {

constexpr std::string_view kAttachedQOR = "Attached QOR";
// Written over "Attached QOR" with its zero byte, so a mail program shows it in place of the notice.
constexpr std::string_view kCannotOpen{"TesserMail cannot open encrypted envelope \0", 43};

// A key ID from a stamp names a trust entry only when the settings file can hold it as a name.
bool UsableEntryName(std::string_view name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    return c == '[' || c == ']' || c == '=' || c == ';' || static_cast<unsigned char>(c) < 0x20 ||
           static_cast<unsigned char>(c) >= 0x7F;
  });
}

std::vector<std::uint8_t> ReadAll(Stream& stream) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.Size()));
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace

void TEnvelopeSet::ReturnRawInput(Stream& input, Stream& output) {
  std::vector<std::uint8_t> raw = ReadAll(input);
  const std::string_view text(reinterpret_cast<const char*>(raw.data()), raw.size());
  if (const std::size_t found = text.find(kAttachedQOR); found != std::string_view::npos) {
    // Never beyond the end of the message: the notice is cut where the message ends.
    const std::size_t room = std::min(kCannotOpen.size(), raw.size() - found);
    std::copy_n(kCannotOpen.begin(), room, raw.begin() + static_cast<std::ptrdiff_t>(found));
  }
  output.SetSize(0);
  output.SetPosition(0);
  output.WriteBuffer(raw);
}

bool TEnvelopeSet::AuthenticateMessage(Stream& input, Stream& output) {
  bool result = false;
  try {
    engine_.BeginOperation();
    // Nothing of an earlier message may be judged with this one.
    AuthRecord = {};
    AuthResult = 0;
    AuthReport = kUnjudgedAuthReport;
    DecryptedStream = nullptr;
    if (!engine_.EnsureLoggedOn()) {
      ReturnRawInput(input, output);
    } else {
      std::string marker(TEnvelopeLayout::Marker.size(), '\0');
      input.SetPosition(0);
      marker.resize(input.Read(marker.data(), marker.size()));
      engine_.KeyReport.clear();

      output.SetSize(0);
      output.SetPosition(0);
      const bool opened = marker == TEnvelopeLayout::Marker ? DecryptEnvelope(input, output)
                                                            : DecryptMailMessage(input, output);
      if (!opened) {
        ReturnRawInput(input, output);
      } else {
        // Read a piece at a time: the opened message may be large.
        const TSHA1Digest digest = engine_.DigestStream(output);
        output.Seek(0, SeekOrigin::End);
        std::copy(digest.begin(), digest.end(), AuthRecord.MessageDigest.begin());

        // With no own key for the recipient address the personal trust file serves.
        std::string trust_file = engine_.PolicyForAddress(AuthRecord.RecipientAddress);
        if (trust_file.empty()) trust_file = engine_.TrustFile;

        AuthRecord.StoredCode = AuthRecord.ReceivedCode;
        const std::string section = FieldText(AuthRecord.SenderKeyId);
        const std::string key = FieldText(AuthRecord.RecipientKeyId);
        const bool nameable = UsableEntryName(section) && UsableEntryName(key);
        std::string stored;
        const bool missing = !nameable || ReadEncryptedIniValue(trust_file, engine_.DatabaseSecret(), stored,
                                                                section, key) != 0;
        if (!missing) {
          AuthRecord.StoredCode.fill(0);
          std::copy_n(stored.begin(), std::min(stored.size(), TrustStampCodeLength),
                      AuthRecord.StoredCode.begin());
        }
        AuthRecord.EntryMissing = missing ? 1 : 0;

        AuthResult = CompareTrustStamps(AuthRecord);
        // Trust on first contact.
        if (missing && nameable && AuthResult >= 1 && AuthResult <= 3)
          WriteEncryptedIniValue(trust_file, engine_.DatabaseSecret(), FieldText(AuthRecord.ReceivedCode),
                                 section, key, engine_.RandomBytes());

        AuthReport = AuthReportText(AuthResult, AuthRecord.SenderAddress);
        DecryptedStream = &output;
        result = true;
        if (AuthResult == 3) {
          if (engine_.OnAuthenticated) engine_.OnAuthenticated(engine_);
        } else if (engine_.OnNotAuthenticated) {
          engine_.OnNotAuthenticated(engine_);
        }
      }
    }
  } catch (const std::exception&) {
    result = false;
    engine_.ErrorCode = EngineError::Other;
    DecryptedStream = nullptr;
    try {
      ReturnRawInput(input, output);
    } catch (const std::exception&) {
      // The input itself cannot be read: there is nothing better to hand back.
    }
  }
  engine_.Progress.CloseRequest = 1;
  engine_.FireProgress();
  return result;
}

}  // namespace tesser
