/*
 * Checks the byte image of a session record: a name, a password and a time in 172 fixed bytes.
 * Records go through ToBytes and FromBytes, and single offsets are compared, so a change of layout
 * fails here even if both directions change together. Overlong texts are cut on writing, and
 * overlong length bytes are limited on reading.
 */
#include <gtest/gtest.h>

#include <bit>

#include "engine/SessionRecord.h"

namespace tesser {
namespace {

TEST(SessionRecord, FixedLittleEndianLayout) {
  const TSessionRecord record("Bob", "PW", 36526.5);
  const auto bytes = record.ToBytes();
  // Two texts of 1 + 80 bytes, two zero bytes and an 8-byte time: 81 + 81 + 2 + 8 = 172. The time
  // therefore starts at 164.
  ASSERT_EQ(bytes.size(), 172u);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "Bob");
  EXPECT_EQ(bytes[81], 2);
  EXPECT_EQ(std::string(bytes.begin() + 82, bytes.begin() + 84), "PW");
  EXPECT_EQ(bytes[162], 0);
  EXPECT_EQ(bytes[163], 0);
  const auto bits = std::bit_cast<std::uint64_t>(36526.5);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[164 + i], static_cast<std::uint8_t>(bits >> (8 * i))) << i;
  EXPECT_EQ(TSessionRecord::FromBytes(bytes), record);
  EXPECT_EQ(TSessionRecord::FromBytes(TSessionRecord().ToBytes()), TSessionRecord());
}

TEST(SessionRecord, TextsAreCutToEightyBytesAtACharacterBoundary) {
  const std::string accented = std::string(79, 'a') + "\xC3\xA9";  // 81 bytes, the last character two bytes
  const TSessionRecord record(accented, std::string(100, 'p'));
  const auto bytes = record.ToBytes();
  // A plain cut at 80 would keep only the first byte of the two-byte character, so the whole
  // character goes and 79 bytes remain.
  EXPECT_EQ(bytes[0], 79);
  EXPECT_EQ(bytes[81], 80);
  const TSessionRecord back = TSessionRecord::FromBytes(bytes);
  EXPECT_EQ(back.Name, std::string(79, 'a'));
  EXPECT_EQ(back.Password, std::string(80, 'p'));
}

TEST(SessionRecord, ReadersClampLengthBytes) {
  std::array<std::uint8_t, 172> bytes{};
  // With no zero byte anywhere, a reader that trusted the lengths 255 and 200 would run on into
  // the next field and return more than 80 letters.
  bytes.fill('z');
  bytes[0] = 255;
  bytes[81] = 200;
  const TSessionRecord record = TSessionRecord::FromBytes(bytes);
  EXPECT_EQ(record.Name, std::string(80, 'z'));
  EXPECT_EQ(record.Password, std::string(80, 'z'));
}

TEST(SessionRecord, ClearEmptiesEverything) {
  TSessionRecord record("Bob", "secret", 1.0);
  record.Clear();
  EXPECT_EQ(record, TSessionRecord());
}

}  // namespace
}  // namespace tesser
