#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "proxy/server/DBMemoryStream.h"

namespace tesser {
namespace {

void AppendText(TDBMemoryStream& stream, std::string_view text, int expected = 1) {
  ASSERT_EQ(stream.Append(text.data(), text.size()), expected) << text.size() << " bytes";
}

TEST(DBMemoryStreamTest, GrowsOnlyPastNineTenthsOfTheCapacityAndThenAtLeastDoubles) {
  TDBMemoryStream stream;
  EXPECT_EQ(stream.Capacity(), 0u);
  EXPECT_EQ(stream.GrowthStep(), 0u);

  struct Step {
    char op;  // 'A' appends n bytes, 'R' reserves n
    std::size_t n;
    std::size_t capacity;
    std::size_t growth_step;
  };
  const Step steps[] = {
      {'A', 10, 10, 0},           // no step yet: exactly what is used
      {'A', 5, 20, 0},            // twice the capacity
      {'R', 2024, 2024, 2024},    // the SMTP router's reservation
      {'A', 1000, 2024, 2024},    // 1015 of 2024: room
      {'A', 806, 2024, 2024},     // 1821 <= 1821.6
      {'A', 1, 4048, 2024},       // 1822 > 1821.6: twice the capacity, more than used + n + step
      {'R', 1000, 4048, 2024},    // capacity already above: nothing changes
      {'A', 1821, 4048, 2024},    // 3643 <= 3643.2
      {'A', 1, 8096, 2024},       //
      {'A', 20000, 25668, 2024},  // used + n + step when that is more than twice the capacity
      {'R', 100000, 100000, 100000},
  };
  std::string expected;
  for (const Step& step : steps) {
    if (step.op == 'A') {
      const std::string chunk(step.n, static_cast<char>('a' + expected.size() % 26));
      AppendText(stream, chunk);
      expected += chunk;
    } else {
      EXPECT_TRUE(stream.Reserve(step.n));
    }
    EXPECT_EQ(stream.Capacity(), step.capacity) << step.op << " " << step.n;
    EXPECT_EQ(stream.GrowthStep(), step.growth_step) << step.op << " " << step.n;
    EXPECT_EQ(stream.View(), expected);
  }
}

// A 10 MB message arriving in socket-sized pieces behind the SMTP router's small reservation, or behind
// a POP3 size that understated it: the buffer is copied a few times in all, not at every receive.
TEST(DBMemoryStreamTest, ALargeCaptureIsCopiedAFewTimesNotAtEveryReceive) {
  for (const std::size_t reserved : {std::size_t{2024}, std::size_t{1000}}) {
    TDBMemoryStream stream;
    ASSERT_TRUE(stream.Reserve(reserved));
    std::string piece(4097, '\0');
    int grown = 0;
    std::size_t total = 0;
    for (std::size_t i = 0; total < (std::size_t{10} << 20); ++i) {
      for (char& c : piece)
        c = static_cast<char>('a' + (i + static_cast<std::size_t>(&c - piece.data())) % 26);
      const std::size_t before = stream.Capacity();
      AppendText(stream, piece);
      total += piece.size();
      if (stream.Capacity() != before) ++grown;
    }
    EXPECT_LE(grown, 14) << "reserved " << reserved;
    EXPECT_LT(stream.Capacity(), 2 * total + reserved);
    ASSERT_EQ(stream.View().size(), total);
    // Spot checks that every piece landed where it belongs.
    for (const std::size_t at : {std::size_t{0}, total / 3, total - 1})
      EXPECT_EQ(stream.View()[at], static_cast<char>('a' + (at / 4097 + at % 4097) % 26)) << at;
  }
}

TEST(DBMemoryStreamTest, GrowthStopsAtTheCap) {
  TDBMemoryStream stream;
  stream.SetCap(std::size_t{1} << 20);
  EXPECT_TRUE(stream.Reserve(2024));
  const std::string piece(4000, 'm');
  std::size_t total = 0;
  while (total + piece.size() <= stream.Cap()) {
    AppendText(stream, piece);
    total += piece.size();
    EXPECT_LE(stream.Capacity(), stream.Cap());
  }
  EXPECT_EQ(stream.Capacity(), stream.Cap());
  AppendText(stream, piece, 0);
  AppendText(stream, std::string(stream.Cap() - total, 'e'));
  EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(stream.Cap()));
}

TEST(DBMemoryStreamTest, ReserveTakesAtMost64MiB) {
  TDBMemoryStream stream;
  AppendText(stream, "+OK 3000000000 octets");
  EXPECT_TRUE(stream.Reserve(std::size_t{3000000000}));
  EXPECT_EQ(stream.Capacity(), TDBMemoryStream::kMaxReserve);
  EXPECT_EQ(stream.GrowthStep(), TDBMemoryStream::kMaxReserve);
  EXPECT_EQ(TDBMemoryStream::kMaxReserve, std::size_t{64} * 1024 * 1024);
  EXPECT_EQ(stream.View(), "+OK 3000000000 octets");
}

TEST(DBMemoryStreamTest, AppendPastTheCapFailsAndKeepsTheContent) {
  TDBMemoryStream stream;
  EXPECT_EQ(stream.Cap(), std::size_t{128} * 1024 * 1024);
  stream.SetCap(100);
  EXPECT_TRUE(stream.Reserve(50));
  AppendText(stream, std::string(60, 'x'));
  EXPECT_EQ(stream.Capacity(), 100u);  // the step would pass the cap: stops at it
  AppendText(stream, std::string(41, 'y'), 0);
  EXPECT_EQ(stream.View(), std::string(60, 'x'));
  EXPECT_EQ(stream.Write("12345678901234567890123456789012345678901", 41), 0u);
  EXPECT_THROW(stream.WriteBuffer(std::string(41, 'z').data(), 41), EWriteError);
  EXPECT_EQ(stream.View(), std::string(60, 'x'));
  AppendText(stream, std::string(40, 'y'));  // exactly up to the cap
  EXPECT_EQ(stream.Size(), 100);
  AppendText(stream, "z", 0);

  stream.SetCap(50);  // below what it holds: content stays, nothing more comes in
  EXPECT_EQ(stream.Size(), 100);
  AppendText(stream, "z", 0);
  EXPECT_THROW(stream.SetSize(101), EStreamError);
}

TEST(DBMemoryStreamTest, ClearDropsTheContentButKeepsTheRoom) {
  TDBMemoryStream stream;
  EXPECT_TRUE(stream.Reserve(2024));
  AppendText(stream, "RETR 1\r\n");
  char first[4];
  ASSERT_EQ(stream.Read(first, sizeof first), 4u);
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_TRUE(stream.Data().empty());
  EXPECT_EQ(stream.Capacity(), 2024u);
  EXPECT_EQ(stream.GrowthStep(), 2024u);
  AppendText(stream, "\r\n.\r\n");
  EXPECT_EQ(stream.View(), "\r\n.\r\n");
}

TEST(DBMemoryStreamTest, WorksAsAStream) {
  TDBMemoryStream stream;
  MemoryStream source(std::string_view("Subject: test\r\n\r\nbody\r\n"));
  EXPECT_EQ(stream.CopyFrom(source, 0), 23);
  EXPECT_EQ(stream.Position(), 0);  // writes append and leave the position for reading from the start
  stream.WriteUInt32(0x0A0D2E0Du);
  EXPECT_EQ(stream.Size(), 27);

  std::string text(13, '\0');
  stream.ReadBuffer(text.data(), text.size());
  EXPECT_EQ(text, "Subject: test");
  stream.SetPosition(23);
  EXPECT_EQ(stream.ReadUInt32(), 0x0A0D2E0Du);
  EXPECT_EQ(stream.Read(text.data(), 1), 0u);  // at the end
  EXPECT_EQ(stream.Seek(-4, SeekOrigin::End), 23);
  EXPECT_THROW(stream.Seek(-1, SeekOrigin::Beginning), EStreamError);
  EXPECT_EQ(stream.Position(), 23);

  stream.SetSize(4);
  EXPECT_EQ(stream.View(), "Subj");
  EXPECT_EQ(stream.Position(), 4);
  stream.SetSize(6);
  EXPECT_EQ(stream.View(), std::string_view("Subj\0\0", 6));
  EXPECT_THROW(stream.SetSize(-1), EStreamError);

  const std::vector<std::uint8_t> bytes(stream.Data().begin(), stream.Data().end());
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'S', 'u', 'b', 'j', 0, 0}));
}

}  // namespace
}  // namespace tesser
