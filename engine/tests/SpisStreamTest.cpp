/*
 * Runs the container format through streams and holds the results against the whole-buffer
 * SpisCompress and SpisExpand. Compression judges by a trial on the first SpisTrialSize bytes
 * whether to deflate, and goes back to storing if the whole does not shrink. Expansion is fed in
 * pieces: Feed reports how many bytes it took, and Finish must follow the last piece. Both
 * directions are also held to bounds on memory or output.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "engine/SpisContainer.h"
#include "engine/SpisStream.h"
#include "platform/testing/AllocatedBytes.h"

namespace tesser {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(std::size_t n) {
  const std::string line = "Dear Bob, the quarterly figures are attached below.\r\n";
  Bytes b;
  while (b.size() < n) b.insert(b.end(), line.begin(), line.end());
  b.resize(n);
  return b;
}

// The seed parameter lets one case join random parts that do not repeat each other.
Bytes RandomBytes(std::size_t n, std::uint32_t seed = 42) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string Method(const Bytes& c) { return std::string(c.begin() + 5, c.begin() + 8); }

// The container that SpisCompressStream writes after a few bytes already in the output.
Bytes CompressStream(const Bytes& data, TSpisMethod method, TSpisHeader* header = nullptr) {
  MemoryStream source(data);
  MemoryStream out(std::string_view("kept"));
  // The container is written from the output's position on, so that position is moved behind the
  // four bytes already there.
  out.Seek(0, SeekOrigin::End);
  const TSpisHeader written = SpisCompressStream(source, out, method);
  if (header) *header = written;
  EXPECT_EQ(out.Position(), out.Size()) << "left at the container's end";
  const Bytes all = out.Bytes();
  EXPECT_EQ(std::string(all.begin(), all.begin() + 4), "kept");
  return Bytes(all.begin() + 4, all.end());
}

TEST(SpisStream, CompressesWhenTheTrialShrinks) {
  struct Case {
    const char* name;
    Bytes data;
    const char* method;
  };
  const std::size_t trial = SpisTrialSize;
  // Bytes whose first 64 KiB barely shrink, followed by far more random bytes: the trial says compress,
  // the whole comes out larger and is stored after all.
  const Bytes barely = [] {
    Bytes b = RandomBytes(SpisTrialSize, 7);
    // These 200 equal bytes are all that deflate can shorten in the trial, a gain that the long
    // random tail then uses up.
    std::fill(b.begin(), b.begin() + 200, std::uint8_t{'x'});
    return b;
  }();
  // The trial decides alone when it says store: random bytes first give NON even though the four
  // times longer text behind them would shrink. When it says compress, the full result still has
  // to be smaller, which holds for text followed by an equal amount of random bytes but not for
  // the last case.
  const Case cases[] = {{"empty", {}, "NON"},
                        {"one byte", {0x41}, "NON"},
                        {"short text", Text(5000), "LZH"},
                        {"text of the trial's size", Text(trial), "LZH"},
                        {"text one past the trial", Text(trial + 1), "LZH"},
                        {"long text", Text(3 * trial + 123), "LZH"},
                        {"random", RandomBytes(3 * trial), "NON"},
                        {"random first, text after", Join(RandomBytes(trial), Text(4 * trial)), "NON"},
                        {"text first, random after", Join(Text(trial), RandomBytes(trial)), "LZH"},
                        {"a trial that barely shrinks", Join(barely, RandomBytes(40 * trial, 8)), "NON"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSpisHeader header;
    const Bytes container = CompressStream(c.data, TSpisMethod::Deflated, &header);
    ASSERT_TRUE(BeginsWithSpis(container));
    EXPECT_EQ(Method(container), c.method);
    EXPECT_EQ(header.OriginalSize, c.data.size());
    // The returned header must describe the container as finally written, also when a started
    // compression was given up for storing.
    EXPECT_EQ(container.size(), TSpisHeader::Size + header.CodedSize);
    Bytes out;
    EXPECT_EQ(SpisExpand(container, 1 << 24, out), container.size());
    EXPECT_EQ(out, c.data);
    // A stored container is byte for byte what it always was.
    if (std::string(c.method) == "NON") {
      EXPECT_EQ(container, SpisCompress(c.data, TSpisMethod::Stored));
    }
  }
  EXPECT_EQ(CompressStream(Text(100), TSpisMethod::Stored), SpisCompress(Text(100), TSpisMethod::Stored));
}

TEST(SpisStream, CompressionReadsFromTheSourcePositionAndReportsProgress) {
  const Bytes data = Text(5 * SpisTrialSize);
  MemoryStream source(Join(Bytes{1, 2, 3}, data));
  // The first three bytes lie before the position and must not turn up in the container.
  source.SetPosition(3);
  MemoryStream out;
  std::vector<int> seen;
  SpisCompressStream(source, out, TSpisMethod::Deflated, [&seen](int p) { seen.push_back(p); });
  Bytes expanded;
  SpisExpand(out.Bytes(), 1 << 24, expanded);
  EXPECT_EQ(expanded, data);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST(SpisStream, CompressionHoldsNoCopyOfTheSource) {
  if (!testing::HeapPeak::Available()) GTEST_SKIP() << "needs the sanitizer's allocator hooks";
  // Text takes the deflating path and random bytes the storing path, so both are measured.
  for (const Bytes& data : {Text(8 << 20), RandomBytes(8 << 20)}) {
    MemoryStream source(data);
    MemoryStream out;
    // Room for the whole output is reserved before measuring starts; otherwise the growth of out
    // would be counted as compression memory. The bound of 1 MiB is an eighth of the source.
    out.Reserve(data.size() + 4096);
    const testing::HeapPeak peak;
    SpisCompressStream(source, out, TSpisMethod::Deflated);
    EXPECT_LT(peak.Growth(), std::size_t{1} << 20);
  }
}

// Expands the container in pieces of the given size; returns the bytes taken.
std::size_t ExpandInPieces(const Bytes& input, std::size_t piece, MemoryStream& out,
                           std::size_t limit = 1 << 24) {
  TSpisExpander expander(out, limit);
  std::size_t taken = 0;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    // The last piece may be shorter: 100 bytes in pieces of 7 make 14 full pieces and one of 2.
    const auto part = std::span(input).subspan(at, std::min(piece, input.size() - at));
    // Feeding goes on after the container's end, where Feed takes nothing more, so the sum is the
    // container's own length.
    taken += expander.Feed(part);
  }
  // Feed cannot know that no more input will come, so a container that breaks off is refused here
  // at the latest.
  expander.Finish();
  return taken;
}

TEST(SpisStream, ExpanderTakesPiecesOfAnySize) {
  for (const Bytes& data : {Bytes{}, Text(100), Text(300000), RandomBytes(100000)}) {
    const Bytes container = SpisCompress(data, TSpisMethod::Deflated);
    const Bytes with_more = Join(container, Bytes(58, 'T'));  // what follows stays untaken
    // Pieces of 1 and 7 bytes split the 21-byte header over several calls; the last size hands
    // over the container and its tail in one call.
    for (std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{256}, std::size_t{65536}, with_more.size()}) {
      SCOPED_TRACE(::testing::Message() << data.size() << " bytes in pieces of " << piece);
      MemoryStream out;
      EXPECT_EQ(ExpandInPieces(with_more, piece, out), container.size());
      EXPECT_EQ(out.Bytes(), data);
    }
  }
}

TEST(SpisStream, ExpanderRefusesWhatExpandRefuses) {
  const Bytes good = SpisCompress(Text(4000), TSpisMethod::Deflated);
  const Bytes stored = SpisCompress(RandomBytes(300), TSpisMethod::Stored);
  auto with = [](Bytes b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
  };
  // Writes a whole size field, lowest byte first, where changing a single byte would not give the
  // wanted value.
  auto with_u32 = [](Bytes b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
    return b;
  };
  // A deflate stream that ends before the coded size says: its end, then bytes that are not its own.
  Bytes runs_on = good;
  runs_on.insert(runs_on.end(), {1, 2, 3});
  // Raises the coded size at 13 by the three added bytes, so that they count as coded data. The
  // sizes then fit the buffer, and only the early end of the deflate stream gives the damage away.
  runs_on = with_u32(runs_on, 13, static_cast<std::uint32_t>(runs_on.size() - TSpisHeader::Size));
  struct Case {
    const char* name;
    Bytes container;
    std::size_t limit;
  };
  const Case cases[] = {
      {"truncated header", Bytes(good.begin(), good.begin() + 10), 1 << 20},
      {"unknown method", with(good, 5, 'X'), 1 << 20},
      {"unknown version", with(good, 8, 2), 1 << 20},
      {"coded size beyond the data", Bytes(good.begin(), good.end() - 1), 1 << 20},
      {"original over the limit", good, 3999},
      {"damaged coded data",
       with(good, good.size() / 2, static_cast<std::uint8_t>(good[good.size() / 2] ^ 0x55)), 1 << 20},
      {"stated original too small", with_u32(good, 9, 100), 1 << 20},
      {"stated original too large", with_u32(good, 9, 5000), 1 << 20},
      {"wrong CRC", with(good, 17, static_cast<std::uint8_t>(good[17] ^ 1)), 1 << 20},
      {"stored sizes differ", with_u32(stored, 13, 299), 1 << 20},
      {"coded data after the stream's end", runs_on, 1 << 20},
  };
  for (const Case& c : cases) {
    // One-byte pieces make the expander meet the damage in the middle of its work; 4096 is larger
    // than any of these containers, so there everything arrives at once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{4096}}) {
      MemoryStream out;
      EXPECT_THROW(ExpandInPieces(c.container, piece, out, c.limit), ESpisContainer)
          << c.name << " in pieces of " << piece;
      Bytes whole;
      // The same container and limit go to the buffer form, so that the two readers cannot drift
      // apart in what they accept.
      EXPECT_THROW(SpisExpand(c.container, c.limit, whole), ESpisContainer) << c.name << ", all at once";
    }
  }
}

TEST(SpisStream, ExpanderStopsOutputBeyondTheStatedSize) {
  // 64 MiB of zeros that claim to be 1 KiB: refused within what one inflate round makes.
  Bytes zeros(64 << 20);
  Bytes container = SpisCompress(zeros, TSpisMethod::Deflated);
  // Puts 00 04 00 00 in the original size, which is 0x400 or 1024, while the coded data still
  // expands to 64 MiB.
  for (int k = 0; k < 4; ++k) container[9 + static_cast<std::size_t>(k)] = k == 1 ? 4 : 0;  // 1024
  MemoryStream out;
  // The limit of 1 GiB is well above the real 64 MiB, so only the stated size can stop the output.
  TSpisExpander expander(out, 1 << 30);
  // Feed itself must raise, without waiting for Finish, because by then the surplus would already
  // have been expanded.
  EXPECT_THROW(expander.Feed(container), ESpisContainer);
  // Output made before the refusal may remain in the stream, but never more than the stated size.
  EXPECT_LE(out.Size(), 1024);
}

}  // namespace
}  // namespace tesser
