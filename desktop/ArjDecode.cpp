/*
 * Unpacks ARJ methods into a sliding window that also passes each byte on to the output. Method 4
 * uses simple variable-width numbers; the others use blocks, each with its own Huffman tables for
 * literals and lengths and for distances. Both decoders count the bytes made and stop at the given
 * size, since the data has no end code. Bits are taken strictly in order, so the tables must be
 * read in the sequence DecodeHuffman uses.
 */
#include "desktop/ArjDecode.h"

#include <array>

namespace tesser {
namespace {

constexpr std::size_t kWindow = 26624;
// A power of two, so that a mask can wrap the position.
constexpr std::size_t kRing = 1 << 15;  // holds the window
constexpr int kThreshold = 3;
constexpr int kNC = 256 + 256 - kThreshold + 1 + 1;  // literals, lengths 3..256
constexpr int kNP = 17;                              // distance slots
constexpr int kNT = 19;                              // code-length codes
constexpr int kMaxLen = 16;

// A canonical Huffman code as ARJ assigns it (shorter codes first, symbols in order), read a bit at a
// time. A code of one symbol is stored without bits.
class Huffman {
 public:
  void Single(int symbol) { single_ = symbol; }
  // Sorts the symbols by code length and then by number. Lengths 2, 1, 2 for symbols 0, 1, 2 give
  // the order 1, 0, 2 and the codes 10, 0, 11.
  void Build(const std::uint8_t* lengths, int n) {
    single_ = -1;
    counts_.fill(0);
    for (int i = 0; i < n; ++i) {
      if (lengths[i] > kMaxLen) throw EArchiveError("a code length is too long");
      ++counts_[lengths[i]];
    }
    // Length 0 means the symbol has no code, so it must not shift the offsets below.
    counts_[0] = 0;
    std::uint32_t total = 0;
    for (int len = 1; len <= kMaxLen; ++len)
      total += static_cast<std::uint32_t>(counts_[len]) << (kMaxLen - len);
    // A code of length len fills 2^(16 - len) of 65536 places; lengths 1, 2, 2 fill 32768 + 16384
    // + 16384, exactly all. Tables that leave gaps or overlap are refused.
    if (total != 1u << kMaxLen) throw EArchiveError("a code table is not complete");
    std::array<int, kMaxLen + 2> offs{};
    for (int len = 1; len <= kMaxLen; ++len) offs[len + 1] = offs[len] + counts_[len];
    symbols_.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i)
      if (lengths[i] != 0) symbols_[static_cast<std::size_t>(offs[lengths[i]]++)] = i;
  }
  // At each length, first is the lowest code and index its place in symbols_. With the lengths 2,
  // 1, 2, bits 11 fail at length 1, then give 3 - 2 = 1 past index 1, which is symbol 2.
  int Decode(TMsbBits& bits) const {
    if (single_ >= 0) return single_;
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxLen; ++len) {
      code |= static_cast<int>(bits.Bit());
      const int count = counts_[len];
      if (code - first < count) return symbols_[static_cast<std::size_t>(index + code - first)];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    throw EArchiveError("a code is not in its table");
  }

 private:
  int single_ = -1;
  std::array<int, kMaxLen + 1> counts_{};
  std::vector<int> symbols_;
};

class Window {
 public:
  explicit Window(TEntryOutput& out) : out_(out) {}
  void Literal(std::uint8_t byte) {
    // pos_ counts all bytes written and is masked only as an index, so Copy can tell a distance
    // that reaches before the start.
    ring_[pos_++ & (kRing - 1)] = byte;
    out_.Put(byte);
  }
  // distance 1 is the byte before
  void Copy(std::size_t distance, std::size_t length) {
    if (distance > kWindow || distance > pos_) throw EArchiveError("a distance points outside the window");
    // Goes byte by byte because source and target may overlap: distance 1 and length 4 repeat the
    // last byte four times.
    for (std::size_t i = 0; i < length; ++i) Literal(ring_[(pos_ - distance) & (kRing - 1)]);
  }

 private:
  TEntryOutput& out_;
  std::vector<std::uint8_t> ring_ = std::vector<std::uint8_t>(kRing);
  std::size_t pos_ = 0;
};

// Reads the lengths of a small table of at most nn symbols. A count of 0 means that one symbol,
// named next, stands for every code.
void ReadPtLen(TMsbBits& bits, int nn, int nbit, int special, Huffman& table) {
  const int n = static_cast<int>(bits.Bits(nbit));
  if (n == 0) {
    const int c = static_cast<int>(bits.Bits(nbit));
    if (c >= nn) throw EArchiveError("a code table names an unknown symbol");
    table.Single(c);
    return;
  }
  if (n > nn) throw EArchiveError("a code table is too long");
  std::array<std::uint8_t, kNT> lengths{};
  int i = 0;
  while (i < n) {
    int c = static_cast<int>(bits.Bits(3));
    if (c == 7) {
      // A 7 is extended by one for each one bit up to a zero bit: 111 110 means 9.
      while (bits.Bit()) {
        if (++c > kMaxLen) throw EArchiveError("a code length is too long");
      }
    }
    lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(c);
    // After this many lengths, 2 bits tell how many zero lengths follow. With -1 it never applies.
    if (i == special) {
      int zeros = static_cast<int>(bits.Bits(2));
      if (i + zeros > nn) throw EArchiveError("a code table is too long");
      while (zeros-- > 0) lengths[static_cast<std::size_t>(i++)] = 0;
    }
  }
  table.Build(lengths.data(), nn);
}

void ReadCLen(TMsbBits& bits, const Huffman& pt, Huffman& table) {
  const int n = static_cast<int>(bits.Bits(9));
  if (n == 0) {
    const int c = static_cast<int>(bits.Bits(9));
    if (c >= kNC) throw EArchiveError("a code table names an unknown symbol");
    table.Single(c);
    return;
  }
  if (n > kNC) throw EArchiveError("a code table is too long");
  std::array<std::uint8_t, kNC> lengths{};
  int i = 0;
  while (i < n) {
    int c = pt.Decode(bits);
    // Symbols 0 to 2 stand for runs of unused codes: one, 3 to 18, or 20 to 531. Higher ones are a
    // length plus 2, so 5 means 3 and 18 means 16, the longest allowed.
    if (c <= 2) {
      int zeros = c == 0   ? 1
                  : c == 1 ? static_cast<int>(bits.Bits(4)) + 3
                           : static_cast<int>(bits.Bits(9)) + 20;
      if (i + zeros > n) throw EArchiveError("a code table is too long");
      while (zeros-- > 0) lengths[static_cast<std::size_t>(i++)] = 0;
    } else {
      lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(c - 2);
    }
  }
  table.Build(lengths.data(), kNC);
}

void DecodeHuffman(TMsbBits& bits, std::uint64_t size, Window& window) {
  Huffman pt, c_table, p_table;
  std::uint32_t block = 0;
  std::uint64_t count = 0;
  while (count < size) {
    // The block size counts codes, not bytes, so a match uses up one. pt comes first because the
    // lengths in c_table are coded with it.
    if (block == 0) {
      block = bits.Bits(16);
      if (block == 0) throw EArchiveError("an empty block");
      ReadPtLen(bits, kNT, 5, 3, pt);
      ReadCLen(bits, pt, c_table);
      ReadPtLen(bits, kNP, 5, -1, p_table);
    }
    --block;
    const int c = c_table.Decode(bits);
    if (c < 256) {
      window.Literal(static_cast<std::uint8_t>(c));
      ++count;
      continue;
    }
    // Symbol 256 is length 3 and 509 is length 256.
    const std::size_t length = static_cast<std::size_t>(c - (256 - kThreshold));
    int slot = p_table.Decode(bits);
    std::size_t distance = 0;
    if (slot != 0) {
      --slot;
      // The slot gives the top bit and the rest follow: slot 5 becomes 4, so 16 plus 4 bits covers
      // 16 to 31. Slot 1 gives 1 with no more bits.
      distance = (std::size_t{1} << slot) + bits.Bits(slot);
    }
    window.Copy(distance + 1, length);
    count += length;
  }
}

// A run of one bits (at most stop - start of them) choosing the width, then that many bits.
unsigned FastestValue(TMsbBits& bits, int start, int stop) {
  unsigned plus = 0, power = 1u << start;
  int width = start;
  for (; width < stop; ++width) {
    if (!bits.Bit()) break;
    plus += power;
    power <<= 1;
  }
  return bits.Bits(width) + plus;
}

void DecodeFastest(TMsbBits& bits, std::uint64_t size, Window& window) {
  std::uint64_t count = 0;
  while (count < size) {
    const unsigned c = FastestValue(bits, 0, 7);
    if (c == 0) {
      window.Literal(static_cast<std::uint8_t>(bits.Bits(8)));
      ++count;
      continue;
    }
    // 0 marked a literal, so 1 is the shortest match, 3 bytes; the largest value, 254, gives 256.
    const std::size_t length = c - 1 + kThreshold;
    const std::size_t distance = FastestValue(bits, 9, 13);
    window.Copy(distance + 1, length);
    count += length;
  }
}

}  // namespace

void ArjDecode(int method, TPackedInput& in, std::uint64_t size, TEntryOutput& out) {
  TMsbBits bits(in);
  Window window(out);
  if (method == 4)
    DecodeFastest(bits, size, window);
  else
    DecodeHuffman(bits, size, window);
  // Sends the last partial block to the writer, which the caller needs before it compares the CRC.
  out.Flush();
}

}  // namespace tesser
