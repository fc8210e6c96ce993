/*
 * Checks the trust stamp from its bytes to the report a user reads. Stamps are written by
 * AppendTrustStamp or filled by hand, read into a TAuthRecord by ReadTrustStamp and judged by
 * CompareTrustStamps, whose result number then picks the wording of AuthReportText. The expected
 * offsets, result numbers and texts are spelled out here, so a change to the layout or the wording
 * shows up as a failure.
 */
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>

#include "platform/Stream.h"
#include "proxy/AuthRecord.h"

namespace tesser {
namespace {

using TStamp = std::array<std::uint8_t, TrustStampSize>;

// Writes a stamp through the real writer and copies it into a fixed array. The copy has no bound
// of its own, so the writer must produce no more than TrustStampSize bytes.
TStamp StampOf(std::span<const std::uint8_t, 20> digest, std::string_view code, std::string_view recipient,
               std::string_view sender) {
  MemoryStream stream;
  AppendTrustStamp(stream, digest, code, recipient, sender);
  TStamp stamp{};
  std::copy(stream.Bytes().begin(), stream.Bytes().end(), stamp.begin());
  return stamp;
}

TEST(ReadTrustStamp, TakesEachFieldFromItsOffset) {
  // Every byte holds its own offset, so each field shows where it was read from.
  TStamp stamp{};
  // Counting starts at 100, so the byte at offset 3 holds 103. An unread field, left at zero,
  // can't pass for a read one.
  std::iota(stamp.begin(), stamp.end(), std::uint8_t{100});
  TAuthRecord record;
  // Reading a stamp must leave fields that are not part of it alone; the last check looks for this
  // value again.
  record.SenderAddress = "kept@x";
  ReadTrustStamp(stamp, record);

  struct Field {
    const char* name;
    std::span<const std::uint8_t> bytes;
    std::size_t offset;
    std::size_t count;
  };
  const auto bytes = [](const auto& array) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(array.data()), array.size());
  };
  // Offsets 2, 39 and 54 lie between the fields and belong to none: the digest, for example, takes
  // 19 to 38 and the code starts at 40.
  const Field fields[] = {
      {"start marker", bytes(record.StartMarker), 0, 2},
      {"sender key ID", bytes(record.SenderKeyId), 3, 8},
      {"recipient key ID", bytes(record.RecipientKeyId), 11, 8},
      {"digest", bytes(record.ReceivedDigest), 19, 20},
      {"code", bytes(record.ReceivedCode), 40, 14},
      {"end marker", bytes(record.EndMarker), 55, 2},
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.name);
    // For the code, the first byte must be 100 + 40 + 0 = 140 and the last 100 + 40 + 13 = 153.
    for (std::size_t i = 0; i < field.count; ++i) EXPECT_EQ(field.bytes[i], 100 + field.offset + i);
    // The markers, digest and code end in a zero of their own.
    if (field.bytes.size() > field.count) {
      EXPECT_EQ(field.bytes[field.count], 0);
    }
  }
  EXPECT_EQ(record.SenderAddress, "kept@x");
}

TEST(ReadTrustStamp, ReadsWhatAppendTrustStampWrote) {
  std::array<std::uint8_t, 20> digest{};
  digest.fill(0xAB);
  TAuthRecord record;
  // The code passed in has 20 characters, but the stamp carries only the first 14. The two IDs
  // differ so that swapping sender and recipient would show.
  ReadTrustStamp(StampOf(digest, "0123456789ABCDEF0123", "rcpt0001", "send0002"), record);
  EXPECT_EQ(FieldText(record.StartMarker), "T3");
  EXPECT_EQ(FieldText(record.SenderKeyId), "send0002");
  EXPECT_EQ(FieldText(record.RecipientKeyId), "rcpt0001");
  EXPECT_EQ(FieldText(record.ReceivedCode), "0123456789ABCD");
  EXPECT_EQ(FieldText(record.EndMarker), "3T");
  EXPECT_TRUE(std::equal(digest.begin(), digest.end(), record.ReceivedDigest.begin()));
}

TEST(CompareTrustStamps, JudgesMarkersDigestAndCode) {
  std::array<std::uint8_t, 20> digest{};
  digest.fill(7);
  TAuthRecord good;
  // The baseline is a record in which both pairs agree: the digest read against the message's own,
  // and the received code against the stored one.
  ReadTrustStamp(StampOf(digest, "CODECODECODECO", "r", "s"), good);
  std::copy(digest.begin(), digest.end(), good.MessageDigest.begin());
  good.StoredCode = good.ReceivedCode;

  struct Case {
    const char* name;
    void (*change)(TAuthRecord&);
    std::uint8_t expected;
  };
  // The result adds 2 for an equal digest and 1 for an equal code, so 3 means both. A wrong marker
  // gives 255 whatever the rest says.
  const Case cases[] = {
      {"both equal", [](TAuthRecord&) {}, 3},
      {"digest differs in its last byte", [](TAuthRecord& r) { r.MessageDigest[19] ^= 1; }, 1},
      {"code differs in its last character", [](TAuthRecord& r) { r.StoredCode[13] = 'X'; }, 2},
      {"both differ",
       [](TAuthRecord& r) {
         r.MessageDigest[0] ^= 1;
         r.StoredCode[0] = 'X';
       },
       0},
      {"bytes after the code do not count", [](TAuthRecord& r) { r.StoredCode[14] = 'X'; }, 3},
      {"start marker wrong", [](TAuthRecord& r) { r.StartMarker[1] = '4'; }, 255},
      {"end marker wrong", [](TAuthRecord& r) { r.EndMarker[0] = 'x'; }, 255},
      {"no stamp at all", [](TAuthRecord& r) { r = {}; }, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes a fresh copy, so no change carries over to the next.
    TAuthRecord record = good;
    c.change(record);
    EXPECT_EQ(CompareTrustStamps(record), c.expected);
  }
}

TEST(AuthReportText, GivesTheFiveReportsExactly) {
  const std::pair<std::uint8_t, std::string> cases[] = {
      {0,
       "Received as Encrypted Message.\r\nAuthentication of the sender (a@b) FAILED, Authentication Key Pair "
       "are not the same\r\nVerification of message contents failed"},
      {1,
       "Received as Encrypted Message.\r\nAuthenticated Digital Signature of the sender (a@b) verified,\r\n"
       "Contents have changed"},
      {2,
       "Received as Encrypted Message.\r\nAuthentication of the sender (a@b) FAILED, Authentication Key Pair "
       "are not the same\r\nContents of the message verified."},
      {3,
       "Received as Encrypted Message.\r\nSuccessfully Authenticated Digital Signature of the sender (a@b) "
       "\r\nMessage contents verified"},
      {255,
       "Message Cannot be authenticated as the authentication format is not compatible with this version of "
       "TesserMail"},
  };
  for (const auto& [result, text] : cases) {
    SCOPED_TRACE(int(result));
    EXPECT_EQ(AuthReportText(result, "a@b"), text);
  }
}

TEST(AuthReportText, CutsTheFirstPartAt255Characters) {
  // The prefix is 92 characters long, so 163 of the 300 sender characters fit before the cut at
  // 255. The closing bracket and line break are lost, and the second part follows directly.
  const std::string sender(300, 's');
  const std::string prefix =
      "Received as Encrypted Message.\r\nSuccessfully Authenticated Digital Signature of the sender (";
  const std::string report = AuthReportText(3, sender);
  EXPECT_EQ(report, prefix + std::string(255 - prefix.size(), 's') + "Message contents verified");

  // Just short enough: the whole first part stays, its line break included.
  const std::string fits(255 - prefix.size() - 4, 'f');
  EXPECT_EQ(AuthReportText(3, fits), prefix + fits + ") \r\nMessage contents verified");
}

}  // namespace
}  // namespace tesser
