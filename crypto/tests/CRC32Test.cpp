/*
 * Checks a CRC-32 against known table entries, zlib and the plain byte-at-a-time rule. TCRC32
 * gives a finished digest from Data and DataLength, while Update and CRC32Update advance a raw
 * register. A digest is the complement of a register that started at all ones, and the tests move
 * between the two forms on that basis.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "crypto/CRC32.h"

namespace tesser {
namespace {

std::uint32_t Crc(const std::string& s) {
  TCRC32 crc;
  crc.Data = s.data();
  crc.DataLength = static_cast<std::int32_t>(s.size());
  return crc.Digest();
}

TEST(CRC32, TableHasStandardEntries) {
  EXPECT_EQ(CRCTable()[0], 0u);
  EXPECT_EQ(CRCTable()[1], 0x77073096u);
  EXPECT_EQ(CRCTable()[128], 0xEDB88320u);
  EXPECT_EQ(CRCTable()[255], 0x2D02EF8Du);
}

TEST(CRC32, UpdateWithNothingChangesNothing) {
  TCRC32 crc;
  std::uint32_t reg = 0x12345678u;
  // A zero or negative length leaves the register alone. The empty digest is 0 because the
  // complement of the all-ones start is 0.
  crc.Update(reg, 0, "x");
  crc.Update(reg, -5, "x");
  EXPECT_EQ(reg, 0x12345678u);
  EXPECT_EQ(Crc(""), 0u);
}

TEST(CRC32, EqualsZlibOnATableOfInputs) {
  std::mt19937 rng(7);
  std::string random(5000, '\0');
  // The fixed generator seed gives the same 5000 bytes on each run.
  for (char& c : random) c = static_cast<char>(rng());
  for (const std::string& input : {std::string("a"), std::string("123456789"), std::string(1, '\0'),
                                   std::string(1000, '\xFF'), random}) {
    const auto expected = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size())));
    EXPECT_EQ(Crc(input), expected) << input.size();
  }
  EXPECT_EQ(Crc("123456789"), 0xCBF43926u);
}

TEST(CRC32, RegisterCanBeUpdatedInPieces) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  TCRC32 crc;
  std::uint32_t reg = 0xFFFFFFFFu;
  // The register carries all the state between calls, so 10 bytes and then 33 equal one pass over
  // 43.
  crc.Update(reg, 10, text.data());
  crc.Update(reg, static_cast<std::int32_t>(text.size() - 10), text.data() + 10);
  EXPECT_EQ(~reg, Crc(text));
  EXPECT_EQ(~reg, 0x414FA339u);
}

// The raw register from any start value follows the one-lookup-per-byte rule, also over lengths that cross
// the sizes where a sliced CRC changes its inner loop.
TEST(CRC32, RawRegisterFollowsTheTableRule) {
  std::mt19937 rng(8);
  std::vector<std::uint8_t> data(70'000);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  for (const std::uint32_t start : {0xFFFFFFFFu, 0u, 0x12345678u, 0x80000001u})
    for (const std::size_t length : {std::size_t{1}, std::size_t{3}, std::size_t{31}, std::size_t{256},
                                     std::size_t{4097}, data.size()}) {
      // No inversion is applied at either end here, so the registers are compared raw.
      std::uint32_t expected = start;
      for (std::size_t i = 0; i < length; ++i)
        expected = CRCTable()[(expected ^ data[i]) & 0xFFu] ^ (expected >> 8);
      std::uint32_t reg = start;
      CRC32Update(reg, std::span(data).first(length));
      EXPECT_EQ(reg, expected) << std::hex << start << std::dec << " " << length;
    }
}

}  // namespace
}  // namespace tesser
