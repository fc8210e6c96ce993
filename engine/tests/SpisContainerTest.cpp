/*
 * Compresses buffers into containers and expands them again, then damages containers byte by byte
 * to see them refused. The 21-byte header has the signature at 0, the method's three letters at 5,
 * the version at 8, the original size at 9, the coded size at 13 and the CRC at 17, with the
 * numbers lowest byte first. The tests poke these offsets directly. Expanding returns how many
 * bytes the container took and gives the data through an output argument.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "engine/SpisContainer.h"
#include "platform/testing/AllocatedBytes.h"
#include "platform/testing/TempDir.h"

namespace tesser {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A repeated line, so that deflate shrinks it well; the last repetition is cut to reach exactly n
// bytes.
Bytes Text(std::size_t n) {
  const std::string line = "Dear Bob, the quarterly figures are attached below.\r\n";
  Bytes b;
  while (b.size() < n) b.insert(b.end(), line.begin(), line.end());
  b.resize(n);
  return b;
}

// A fixed seed gives the same incompressible bytes on each run.
Bytes RandomBytes(std::size_t n) {
  std::mt19937 rng(42);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

std::string Method(const Bytes& c) { return std::string(c.begin() + 5, c.begin() + 8); }

// Asking for Deflated is only a wish: where coding would not make the data smaller, as with one
// byte or random bytes, the container stores it and says NON.
TEST(SpisContainer, RoundTripsAndPicksTheMethod) {
  struct Case {
    const char* name;
    Bytes data;
    const char* method;
  };
  const Case cases[] = {{"empty", {}, "NON"},
                        {"one byte", {0x41}, "NON"},
                        {"text", Text(5000), "LZH"},
                        {"random", RandomBytes(5000), "NON"},
                        {"1 MB", Text(1 << 20), "LZH"}};
  for (const Case& c : cases) {
    const Bytes container = SpisCompress(c.data, TSpisMethod::Deflated);
    EXPECT_TRUE(BeginsWithSpis(container)) << c.name;
    EXPECT_EQ(container[4], 0x1A) << c.name;
    EXPECT_EQ(Method(container), c.method) << c.name;
    EXPECT_EQ(container[8], 1) << c.name;
    // The two old bytes must be gone afterwards: expanding replaces the output instead of
    // appending to it.
    Bytes out{9, 9};
    EXPECT_EQ(SpisExpand(container, 1 << 21, out), container.size()) << c.name;
    EXPECT_EQ(out, c.data) << c.name;
  }
  const Bytes stored = SpisCompress(Text(100), TSpisMethod::Stored);
  EXPECT_EQ(Method(stored), "NON");
  // 21 header bytes and the 100 bytes as they are.
  EXPECT_EQ(stored.size(), 121u);
}

TEST(SpisContainer, ExpandReportsWhereTheContainerEnds) {
  Bytes container = SpisCompress(Text(3000), TSpisMethod::Deflated);
  const std::size_t size = container.size();
  container.insert(container.end(), {'T', '3', 0});
  Bytes out;
  // The limit equals the original size and is accepted, so it is inclusive. The three extra bytes
  // are not counted, which lets a caller go on reading behind the container.
  EXPECT_EQ(SpisExpand(container, 3000, out), size);
  EXPECT_EQ(out, Text(3000));
}

TEST(SpisContainer, ProgressRunsFromZeroToHundred) {
  std::vector<int> seen;
  SpisCompress(Text(300000), TSpisMethod::Deflated, [&seen](int p) { seen.push_back(p); });
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(SpisContainer, DamagedContainersAreRefused) {
  const Bytes good = SpisCompress(Text(4000), TSpisMethod::Deflated);
  const Bytes stored = SpisCompress(RandomBytes(300), TSpisMethod::Stored);
  // Takes its buffer by value, so each case damages a fresh copy and good and stored stay intact.
  auto with = [](Bytes b, std::size_t at, std::uint8_t value) {
    b[at] = value;
    return b;
  };
  struct Case {
    const char* name;
    Bytes container;
    std::size_t limit;
  };
  // Each limit is chosen so that only the named damage can cause the refusal. The original size
  // 4000 is 0xFA0, so changing byte 9 by one states 3999 or 4001. Byte 16 is the top byte of the
  // coded size, and 0x7F there claims almost 2 GiB. Setting byte 13 of the stored container to
  // 0x20 turns its coded size from 300 (0x12C) into 288 (0x120).
  const Case cases[] = {
      {"truncated header", Bytes(good.begin(), good.begin() + 20), 1 << 20},
      {"truncated data", Bytes(good.begin(), good.end() - 1), 1 << 20},
      {"coded size too large", with(good, 16, 0x7F), 1 << 20},
      {"original size over the limit", good, 3999},
      {"original size stated too small", with(good, 9, static_cast<std::uint8_t>(good[9] - 1)), 1 << 20},
      {"original size stated too large", with(good, 9, static_cast<std::uint8_t>(good[9] + 1)), 1 << 20},
      // A short stream claiming 128 MiB: refused after reading what it holds, nothing like its claim.
      {"original size claimed far beyond the data", with(good, 12, 0x08), 1u << 28},
      {"wrong CRC", with(good, 17, static_cast<std::uint8_t>(good[17] ^ 1)), 1 << 20},
      {"damaged coded data", with(good, 30, static_cast<std::uint8_t>(good[30] ^ 0xFF)), 1 << 20},
      {"unknown method", with(good, 5, 'X'), 1 << 20},
      {"unknown version", with(good, 8, 2), 1 << 20},
      {"no signature", with(good, 0, 'X'), 1 << 20},
      {"stored with coded size other than original", with(stored, 13, 0x20), 1 << 20},
      {"stored with wrong CRC", with(stored, 100, static_cast<std::uint8_t>(stored[100] ^ 1)), 1 << 20},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that a refusal empties the output, so no partly expanded data is
    // left to be used by mistake.
    Bytes out{1, 2, 3};
    EXPECT_THROW(SpisExpand(c.container, c.limit, out), ESpisContainer) << c.name;
    EXPECT_TRUE(out.empty()) << c.name;
  }
}

// Anyone can send a message whose container claims 128 MiB: refusing it costs about what it holds.
TEST(SpisContainer, AClaimBeyondTheDataCostsWhatTheDataHolds) {
  if (!testing::HeapPeak::Available()) GTEST_SKIP() << "needs the sanitizer's allocator";
  Bytes container = SpisCompress(Text(4000), TSpisMethod::Deflated);
  container[12] = 0x08;  // original size 128 MiB and a little
  Bytes out;
  // Made after the container, so that only the expansion's own memory counts.
  const testing::HeapPeak peak;
  // The limit of 256 MiB lies above the claim, so the size limit cannot be what refuses it.
  EXPECT_THROW(SpisExpand(container, std::size_t{1} << 28, out), ESpisContainer);
  EXPECT_LT(peak.Growth(), std::size_t{1} << 20);
}

// Another inflater (Python's zlib) expands what we code, so the coded data is plain zlib.
TEST(SpisContainer, CodedDataIsAZlibStream) {
  const Bytes original = Text(20000);
  const Bytes container = SpisCompress(original, TSpisMethod::Deflated);
  ASSERT_EQ(Method(container), "LZH");
  testing::TempDir dir;
  {
    // The inner scope closes the file, and so flushes it, before the other program reads it.
    std::ofstream f(dir / "coded.z", std::ios::binary);
    // Skips the 21-byte header; what follows must be a complete zlib stream with its own header
    // and checksum.
    f.write(reinterpret_cast<const char*>(container.data() + 21), static_cast<std::streamsize>(container.size() - 21));
  }
  const std::string command = "/usr/bin/python3 -c \"import sys,zlib; sys.stdout.buffer.write(zlib.decompress("
                              "open(sys.argv[1],'rb').read()))\" " +
                              (dir / "coded.z") + " > " + (dir / "plain");
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir / "plain", std::ios::binary);
  const Bytes expanded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(expanded, original);
}

}  // namespace
}  // namespace tesser
