/*
 * Checks the two steps that turn a message into encrypted mail for one recipient. PrepareMail
 * packs the message into a stream and fills a digest, and EncryptMail takes both, finds the
 * recipient's key and writes the mail to the out stream. The order matters, as the digest of the
 * first step goes into the stamp that the second step adds. The tests open the result with the
 * recipient's private key and compare it byte by byte. They also cover failures, waiting for a
 * key, memory use and progress reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/SpisContainer.h"
#include "engine/TextForms.h"
#include "engine/TrustStamp.h"
#include "engine/tests/MailEngineBed.h"
#include "platform/SHA1.h"
#include "platform/testing/AllocatedBytes.h"

namespace tesser {
namespace {

using testing::Bytes;
using testing::OpenedMail;
using testing::OpenMail;
using testing::Repeat;
using testing::StrongPair;

constexpr char kSender[] = "alice@example.com";

// Repeats a text of 61 bytes and cuts it to exactly n. For n = 100 two copies make 122 bytes, of
// which the first 100 stay. The repetition makes the text easy to compress.
Bytes MessageText(std::size_t n) {
  const std::string line = "Subject: figures\r\nThe quarterly figures are attached below.\r\n";
  Bytes b;
  while (b.size() < n) b.insert(b.end(), line.begin(), line.end());
  b.resize(n);
  return b;
}

// Returns n bytes from offset as text, zero bytes included. The caller must make sure that offset
// + n lies within b.
std::string Field(const Bytes& b, std::size_t offset, std::size_t n) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(offset),
                     b.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

// Alice (the engine's user) with an own key, sending to recipients whose keys are in her recipient tables.
class MailEncryption : public testing::MailEngineBed {
 protected:
  void SetUp() override {
    MailEngineBed::SetUp();
    engine = Engine();
    ASSERT_TRUE(engine->StoreOwnKey(KeyRecord(*engine, StrongPair(0), kSender)));
  }

  // The key is valid for a year unless a test gives another date.
  void AddRecipient(std::size_t pair, const std::string& address, TDateTime expires = Now() + 365) {
    ASSERT_TRUE(engine->StoreRecipientKey(KeyRecord(*engine, StrongPair(pair), address, expires)));
  }

  // The message prepared with the engine's settings.
  void Prepare(const Bytes& text) {
    // The original stays in message, because ExpectedStamp hashes it and not the packed form.
    message = MemoryStream(text);
    ASSERT_TRUE(engine->PrepareMail(message, prepared, true, digest)) << engine->LastError;
  }

  bool Encrypt(const std::string& recipient) {
    return engine->EncryptMail(prepared, out, digest, kSender, "Alice", recipient);
  }

  // What the recipient's stamp must hold.
  Bytes ExpectedStamp(const std::string& recipient_key_id) {
    // Builds the stamp independently of EncryptMail from the SHA1 of the original message, a hash
    // over recipient ID, secret and own ID in that order, and the two IDs. It holds for mail from
    // the sender with pair 0.
    MemoryStream stamp;
    const std::string own = StrongPair(0).KeyId;
    AppendTrustStamp(stamp, ComputeSHA1(std::span<const std::uint8_t>(message.Bytes())),
                     SHA1Hex(recipient_key_id + testing::kTestSecret + own), recipient_key_id, own);
    return stamp.Bytes();
  }

  std::unique_ptr<TTesserCrypto> engine;
  MemoryStream message;
  MemoryStream prepared;
  MemoryStream out;
  TTesserCrypto::TMessageDigest digest{};
};

TEST_F(MailEncryption, TheRecipientOpensThePreparedMessageAndTheStampAndExpandsTheOriginal) {
  AddRecipient(1, "bob@example.com");
  const Bytes text = MessageText(5000);
  Prepare(text);
  const Bytes prepared_bytes = prepared.Bytes();
  std::vector<std::string> events;
  // The event gets the caller's own out stream, not a copy, with continue_ already set to true.
  engine->OnMessageEncrypted = [&](TTesserCrypto&, MemoryStream& stream, const std::string& recipient,
                                   bool encrypted, bool& continue_) {
    EXPECT_EQ(&stream, &out);
    EXPECT_TRUE(continue_);
    events.push_back(recipient + (encrypted ? " yes" : " no"));
  };

  ASSERT_TRUE(Encrypt("bob@example.com")) << engine->LastError;
  EXPECT_EQ(engine->LastError, "");
  EXPECT_EQ(events, std::vector<std::string>{"bob@example.com yes"});
  EXPECT_EQ(engine->Progress.EncryptionText, "Encrypting for bob@example.com");
  EXPECT_EQ(engine->Progress.Encrypting, 0);
  EXPECT_EQ(prepared.Bytes(), prepared_bytes);  // the caller's stream is left as it was

  const Bytes mail = out.Bytes();
  ASSERT_GT(mail.size(), 32u);
  EXPECT_EQ(Field(mail, 0, 4), "MAIL");
  EXPECT_EQ(mail[4], 15);
  EXPECT_EQ(Field(mail, 5, 15), "bob@example.com");
  EXPECT_EQ(Field(mail, 20, 3), "QOR");
  EXPECT_EQ(Field(mail, 23, 8), StrongPair(1).KeyId);

  const OpenedMail opened = OpenMail(mail, StrongPair(1));
  // The plain text is the prepared stream followed directly by the stamp, whose size is fixed, so
  // the stamp can be cut off from the end.
  ASSERT_EQ(opened.Plain.size(), prepared_bytes.size() + TrustStampSize);
  EXPECT_TRUE(std::equal(prepared_bytes.begin(), prepared_bytes.end(), opened.Plain.begin()));
  const Bytes stamp(opened.Plain.end() - TrustStampSize, opened.Plain.end());
  EXPECT_EQ(stamp, ExpectedStamp(StrongPair(1).KeyId));
  // Within the stamp the sender's key ID comes first, at bytes 3 to 10, and the recipient's
  // follows at 11 to 18.
  EXPECT_EQ(Field(stamp, 3, 8), StrongPair(0).KeyId);
  EXPECT_EQ(Field(stamp, 11, 8), StrongPair(1).KeyId);

  Bytes expanded;
  // The whole plain text goes in, yet the number returned is the size of the prepared part. The
  // container marks its own end, so the stamp behind it does no harm.
  EXPECT_EQ(SpisExpand(opened.Plain, 1 << 20, expanded), prepared_bytes.size());
  EXPECT_EQ(expanded, text);
}

// The message is read a piece at a time: preparing into a file and encrypting into the caller's out
// stream hold no further copy of it (the out stream is the one whole copy, as the interface has it).
TEST_F(MailEncryption, PreparingAndEncryptingHoldNoCopyOfTheMessage) {
  if (!testing::HeapPeak::Available()) GTEST_SKIP() << "needs the sanitizer's allocator hooks";
  AddRecipient(1, "bob@example.com");
  // The message is 1 MiB of repeating text and 3 MiB of pseudo-random bytes. The random part does
  // not shrink, so the prepared file stays large enough for an extra copy to show. The fixed seed
  // keeps the message the same in each run.
  Bytes text = MessageText(1 << 20);
  std::mt19937 rng(5);
  for (std::size_t i = 0; i < (3u << 20); ++i) text.push_back(static_cast<std::uint8_t>(rng()));
  message = MemoryStream(text);
  FileStream prepared_file(Folder() + "prepared", FileMode::Create);
  {
    const testing::HeapPeak peak;
    ASSERT_TRUE(engine->PrepareMail(message, prepared_file, true, digest)) << engine->LastError;
    // With a message of 4 MiB, holding one whole copy would go far past this limit of 1 MiB.
    EXPECT_LT(peak.Growth(), std::size_t{1} << 20) << "preparing";
  }
  {
    const testing::HeapPeak peak;
    ASSERT_TRUE(engine->EncryptMail(prepared_file, out, digest, kSender, "Alice", "bob@example.com"))
        << engine->LastError;
    // Allows for the out stream, which is about as large as the prepared file, and 1 MiB of
    // working space. A second copy would need more than 3 MiB on top.
    EXPECT_LT(peak.Growth(), static_cast<std::size_t>(prepared_file.Size()) + (std::size_t{1} << 20))
        << "encrypting";
  }
  const OpenedMail opened = OpenMail(out.Bytes(), StrongPair(1));
  Bytes expanded;
  SpisExpand(opened.Plain, 1 << 24, expanded);
  EXPECT_EQ(expanded, text);
}

TEST_F(MailEncryption, OneOutStreamReusedForTwoRecipientsHoldsOnlyTheLastMessage) {
  const std::string longer = "robert.with.a.long.address@example.com";
  const std::string shorter = "bo@example.com";
  AddRecipient(1, longer);
  AddRecipient(2, shorter);
  Prepare(MessageText(3000));
  const Bytes prepared_bytes = prepared.Bytes();

  ASSERT_TRUE(Encrypt(longer)) << engine->LastError;
  const std::size_t longer_size = out.Bytes().size();
  ASSERT_TRUE(Encrypt(shorter)) << engine->LastError;
  // The addresses have 38 and 14 characters and the rest of the mail is equally long, so the
  // second mail must be 24 bytes shorter. If the stream were not cut, the end of the first mail
  // would remain and the sizes would be equal.
  EXPECT_EQ(out.Bytes().size(), longer_size - (longer.size() - shorter.size()));

  const OpenedMail opened = OpenMail(out.Bytes(), StrongPair(2));
  EXPECT_EQ(opened.Recipient, shorter);
  EXPECT_EQ(opened.KeyId, StrongPair(2).KeyId);
  Bytes expected = prepared_bytes;
  const Bytes stamp = ExpectedStamp(StrongPair(2).KeyId);
  expected.insert(expected.end(), stamp.begin(), stamp.end());
  EXPECT_EQ(opened.Plain, expected);
}

TEST_F(MailEncryption, RecipientsWithoutAUsableKeyGetNothing) {
  AddRecipient(1, "expired@example.com", Now() - 1);
  // A block that opens to something that is no key.
  TKeyRecord damaged = KeyRecord(*engine, StrongPair(2), "damaged@example.com");
  {
    TKeysDB db;
    db.Open("", "", engine->DatabaseSecret(),
            [](std::span<std::uint8_t> r) { std::fill(r.begin(), r.end(), 7); });
    const Bytes junk(40, 0xEE);
    db.EncryptBlocks(damaged, {}, junk);
  }
  ASSERT_TRUE(engine->StoreRecipientKey(damaged));
  // The head has room for an ID of exactly 8 characters, so 7 and 9 are the nearest wrong lengths.
  for (const char* key_id : {"abcdef1", "abcdef123"}) {
    TKeyRecord odd = KeyRecord(*engine, StrongPair(1), std::string("id") + key_id + "@example.com");
    odd.KeyId = key_id;
    ASSERT_TRUE(engine->StoreRecipientKey(odd));
  }
  Prepare(MessageText(100));

  // A missing key is the one case with waits, three of them, since a key may still arrive. The
  // other cases cannot get better by waiting and fail at once. The last address has 172 + 12 = 184
  // characters, one over the limit.
  const struct {
    std::string recipient;
    std::string error_start;
    std::size_t waits;
  } cases[] = {
      {"expired@example.com", "Key failed Test.", 0},
      {"nobody@example.org", "Key Not in Database as expected", 3},
      {"damaged@example.com", "Key Load Error ", 0},
      {"idabcdef1@example.com", "Recipient key ID abcdef1 is not of 8 characters.", 0},
      {"idabcdef123@example.com", "Recipient key ID abcdef123 is not of 8 characters.", 0},
      {Repeat('a', 184 - 12) + "@example.com", "Recipient address longer than 183 characters.", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recipient);
    // The old error text must be replaced, and the earlier contents of the out stream must survive
    // the failure.
    engine->LastError = "stale";
    waits.clear();
    out = MemoryStream(std::string_view("earlier"));
    EXPECT_FALSE(Encrypt(c.recipient));
    EXPECT_TRUE(engine->LastError.starts_with(c.error_start)) << engine->LastError;
    EXPECT_TRUE(engine->LastError.ends_with(" Encrypt MAIL FAILED")) << engine->LastError;
    EXPECT_EQ(out.ToString(), "earlier");
    EXPECT_EQ(waits.size(), c.waits);
    for (const auto wait : waits) EXPECT_EQ(wait.count(), 4320);
  }
  // The load error names what went wrong with the key.
  EXPECT_FALSE(Encrypt("damaged@example.com"));
  EXPECT_GT(engine->LastError.size(), std::string("Key Load Error  Encrypt MAIL FAILED").size());
}

TEST_F(MailEncryption, AddressesUpTo183CharactersFitTheHead) {
  // 171 letters and the 12 characters of "@example.com" make 183, the longest address accepted.
  // Its length still fits the single length byte.
  const std::string address = Repeat('a', 183 - 12) + "@example.com";
  AddRecipient(1, address.substr(0, 80));  // look-ups take the first 80 characters
  Prepare(MessageText(100));
  ASSERT_TRUE(Encrypt(address)) << engine->LastError;
  EXPECT_EQ(out.Bytes()[4], 183);
  const OpenedMail opened = OpenMail(out.Bytes(), StrongPair(1));
  EXPECT_EQ(opened.Recipient, address);
  EXPECT_EQ(opened.KeyType, "QOR");
  EXPECT_EQ(opened.Plain.size(), prepared.Bytes().size() + TrustStampSize);
}

TEST_F(MailEncryption, AKeyArrivingDuringTheWaitsIsUsed) {
  Prepare(MessageText(100));
  // Stores the key during the second wait. The next look-up finds it, so the third wait never
  // happens and the count stays at 2.
  on_wait = [&] {
    if (waits.size() == 2) AddRecipient(1, "late@example.com");
  };
  ASSERT_TRUE(Encrypt("late@example.com")) << engine->LastError;
  EXPECT_EQ(waits.size(), 2u);
  EXPECT_EQ(OpenMail(out.Bytes(), StrongPair(1)).KeyId, StrongPair(1).KeyId);
}

TEST_F(MailEncryption, DomainKeysServeEveryAddressOfTheDomain) {
  AddRecipient(1, "*@example.net");
  Prepare(MessageText(100));
  ASSERT_TRUE(Encrypt("carol@example.net")) << engine->LastError;
  // The key was found through the domain entry, but the head names the actual recipient.
  EXPECT_EQ(OpenMail(out.Bytes(), StrongPair(1)).Recipient, "carol@example.net");
}

TEST_F(MailEncryption, ASenderWithoutAnOwnKeyGivesAStampWithoutSenderKeyId) {
  AddRecipient(1, "bob@example.com");
  Prepare(MessageText(100));
  ASSERT_TRUE(engine->EncryptMail(prepared, out, digest, "stranger@example.org", "", "bob@example.com"));
  const Bytes plain = OpenMail(out.Bytes(), StrongPair(1)).Plain;
  const Bytes stamp(plain.end() - TrustStampSize, plain.end());
  // Without an own key the place of the sender's ID is filled with eight zero bytes, so the fields
  // behind it keep their offsets.
  EXPECT_EQ(Field(stamp, 3, 8), std::string(8, '\0'));
  // The hash is made without a sender ID at its end, and the stamp holds its first 14 hex digits
  // at byte 40.
  EXPECT_EQ(Field(stamp, 40, 14), SHA1Hex(StrongPair(1).KeyId + testing::kTestSecret).substr(0, 14));
}

// ---- progress

TEST_F(MailEncryption, EncryptionProgressRunsFrom50To100WithTheCipherBlocks) {
  AddRecipient(1, "bob@example.com");
  // Must be written before Prepare, which works with the user's settings.
  Users().WriteInteger(kUser, "COMPTYPE", 1);
  Prepare(testing::PatternBytes(10000, 3));
  ASSERT_TRUE(engine->ShowProgress);                        // HIDEPROG not set
  std::vector<std::pair<std::int32_t, std::int32_t>> seen;  // done, percent
  engine->OnProgress = [&](TTesserCrypto& sender) {
    EXPECT_EQ(&sender, engine.get());
    // Leaves out reports made while Encrypting is not set, so the list holds the encryption phase
    // alone.
    if (sender.Progress.Encrypting) seen.emplace_back(sender.CipherDone, sender.Progress.EncryptionPercent);
  };
  ASSERT_TRUE(Encrypt("bob@example.com")) << engine->LastError;
  // With fewer than three reports the loop below would compare nothing.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_GE(seen.front().second, 50);
  EXPECT_LT(seen.front().second, 100);
  // Each report stands for one more cipher block of 2048 bytes, and the percentage may stay the
  // same but not fall. The last report is left out here and must be at 100.
  for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, seen[i - 1].first + 2048) << i;
    EXPECT_GE(seen[i].second, seen[i - 1].second) << i;
  }
  EXPECT_EQ(seen.back().second, 100);
  EXPECT_EQ(engine->Progress.EncryptionPercent, 100);
}

TEST_F(MailEncryption, ProgressIsReportedOnlyWhileShowProgressIsSet) {
  AddRecipient(1, "bob@example.com");
  Users().WriteBool(kUser, "HIDEPROG", true);
  int reports = 0;
  engine->OnProgress = [&](TTesserCrypto&) { ++reports; };
  Prepare(MessageText(20000));
  // The setting has reached ShowProgress by the time the message is prepared.
  ASSERT_FALSE(engine->ShowProgress);
  ASSERT_TRUE(Encrypt("bob@example.com")) << engine->LastError;
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(engine->Progress.CompressionPercent, 100);  // the record itself is kept up to date

  // Set directly on the engine, and encrypting again with the same prepared stream now reports.
  engine->ShowProgress = true;
  ASSERT_TRUE(Encrypt("bob@example.com")) << engine->LastError;
  EXPECT_GT(reports, 0);
}

// The calls before and after an exponentiation each add 10 percent, up to 50. The sixth call would
// give 60 but stays at 50, where the cipher blocks take over.
TEST_F(MailEncryption, ExponentiationStepsLeadTheEncryptionPercentTo50) {
  std::vector<std::int32_t> seen;
  engine->OnProgress = [&](TTesserCrypto& e) { seen.push_back(e.Progress.EncryptionPercent); };
  engine->Progress.EncryptionPercent = 0;
  for (int i = 0; i < 3; ++i) {
    engine->BeforeExponentiate();
    engine->AfterExponentiate();
  }
  EXPECT_EQ(seen, (std::vector<std::int32_t>{10, 20, 30, 40, 50, 50}));
}

}  // namespace
}  // namespace tesser
