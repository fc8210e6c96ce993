/*
 * Judges a received message by its trust stamp. ReadTrustStamp cuts the stamp into the fields of a
 * TAuthRecord, CompareTrustStamps condenses the record into a number, and AuthReportText turns
 * that number into text for the user. MessageDigest and StoredCode do not come from the stamp, so
 * the caller must fill them in before comparing.
 */
#include "proxy/AuthRecord.h"

#include <algorithm>

namespace tesser {
namespace {

constexpr std::size_t kShortString = 255;

// Clearing the whole field first leaves a zero behind the copied bytes, which ends the text for
// FieldText. Nothing checks the bounds here: count must not exceed N, nor offset plus count the
// stamp size.
template <std::size_t N, typename T>
void CopyField(std::span<const std::uint8_t, TrustStampSize> stamp, std::size_t offset, std::size_t count,
               std::array<T, N>& field) {
  field.fill(0);
  for (std::size_t i = 0; i < count; ++i) field[i] = static_cast<T>(stamp[offset + i]);
}

}  // namespace

void ReadTrustStamp(std::span<const std::uint8_t, TrustStampSize> stamp, TAuthRecord& record) {
  // The fields do not all adjoin: bytes 2 and 39 are copied nowhere, so the code starts at 40
  // although the digest ends at 38.
  CopyField(stamp, 0, 2, record.StartMarker);
  CopyField(stamp, 3, 8, record.SenderKeyId);
  CopyField(stamp, 11, 8, record.RecipientKeyId);
  CopyField(stamp, 19, 20, record.ReceivedDigest);
  CopyField(stamp, 40, TrustStampCodeLength, record.ReceivedCode);
  CopyField(stamp, 55, 2, record.EndMarker);
}

std::uint8_t CompareTrustStamps(const TAuthRecord& record) {
  // A record that was never filled has empty markers and so also gives 255.
  if (FieldText(record.StartMarker) != "T3" || FieldText(record.EndMarker) != "3T") return 255;
  std::uint8_t result = 0;
  // Raw bytes are compared, since a digest may contain zeros; the closing zero is left out.
  if (std::equal(record.ReceivedDigest.begin(), record.ReceivedDigest.begin() + 20,
                 record.MessageDigest.begin()))
    result += 2;
  if (std::equal(record.ReceivedCode.begin(), record.ReceivedCode.begin() + TrustStampCodeLength,
                 record.StoredCode.begin()))
    result += 1;
  return result;
}

std::string AuthReportText(std::uint8_t result, std::string_view sender) {
  const std::string s(sender);
  std::string first;
  std::string last;
  // Result 2 means that only the digest matched, so the contents are confirmed but the sender is
  // not; result 1 is the reverse.
  switch (result) {
    case 0:
      first = "Received as Encrypted Message.\r\nAuthentication of the sender (" + s +
              ") FAILED, Authentication Key Pair are not the same\r\n";
      last = "Verification of message contents failed";
      break;
    case 1:
      first = "Received as Encrypted Message.\r\nAuthenticated Digital Signature of the sender (" + s +
              ") verified,\r\n";
      last = "Contents have changed";
      break;
    case 2:
      first = "Received as Encrypted Message.\r\nAuthentication of the sender (" + s +
              ") FAILED, Authentication Key Pair are not the same\r\n";
      last = "Contents of the message verified.";
      break;
    case 3:
      first =
          "Received as Encrypted Message.\r\nSuccessfully Authenticated Digital Signature of the sender (" +
          s + ") \r\n";
      last = "Message contents verified";
      break;
    case 255:
      return "Message Cannot be authenticated as the authentication format is not compatible with this "
             "version of TesserMail";
    default:
      return kUnjudgedAuthReport;
  }
  // The first part is kept in a short string.
  first.resize(std::min(first.size(), kShortString));
  // Added after the cut to 255 characters, so the closing verdict stays whole however long the
  // sender is.
  return first + last;
}

}  // namespace tesser
