/*
 * Decodes the packed forms of ARC data by joining small stages that push bytes onward. Unsqueeze
 * and Unlzw turn codes into bytes; for methods 4 and 8 these go through RunLength, which expands
 * the runs, while method 9 writes straight to the output. LzwCodes cuts the input into codes, and
 * Unlzw must tell it the next free code at each call, since that decides the code width. ArcDecode
 * picks the stages and flushes at the end.
 */
#include "desktop/ArcDecode.h"

#include <array>

namespace tesser {
namespace {

constexpr std::uint8_t kRunMark = 0x90;

// Undoes the run-length step: 0x90 n repeats the last byte to n copies in all, 0x90 0 is 0x90 itself.
class RunLength {
 public:
  explicit RunLength(TEntryOutput& out) : out_(out) {}
  // A run's count includes the byte already written: 41 90 04 gives 41 four times, one at once and
  // three from the loop. The state lives between calls because a mark and its count may come from
  // different LZW strings.
  void Put(std::uint8_t c) {
    if (!in_run_) {
      if (c == kRunMark) {
        in_run_ = true;
      } else {
        out_.Put(last_ = c);
      }
      return;
    }
    in_run_ = false;
    if (c == 0) {
      // last_ is left alone, so a run that follows repeats the byte before this literal mark.
      out_.Put(kRunMark);
      return;
    }
    while (--c) out_.Put(last_);
  }

 private:
  TEntryOutput& out_;
  bool in_run_ = false;
  std::uint8_t last_ = 0;
};

// Each node holds two children. A value of 0 or more is the index of another node; a negative one
// is a leaf for -(value + 1), so -1 is byte 0 and -257 is the end code.
void Unsqueeze(TPackedInput& in, RunLength& out) {
  constexpr int kEnd = 256;
  const int nodes = in.Byte() | (in.Byte() << 8);
  // 256 inner nodes are enough for 257 leaves, the 256 bytes and the end code.
  if (nodes > 256) throw EArchiveError("a bad Huffman tree");
  std::vector<std::array<int, 2>> tree(static_cast<std::size_t>(nodes));
  for (auto& node : tree) {
    for (int& child : node) {
      const int low = in.Byte();
      const int value = static_cast<std::int16_t>(low | (in.Byte() << 8));
      // This check keeps the tree walk below within the vector. A loop among the nodes still ends,
      // since each step uses up a bit of input.
      if (value >= nodes || value < -(kEnd + 1)) throw EArchiveError("a bad Huffman tree");
      child = value;
    }
  }
  if (nodes == 0) return;  // nothing but the end
  unsigned byte = 0;
  int bits = 0;
  for (;;) {
    int node = 0;
    while (node >= 0) {
      if (bits == 0) {
        std::uint8_t next = 0;
        if (!in.Next(next)) return;  // ended without the end code, as old squeezers do
        byte = next;
        bits = 8;
      }
      node = tree[static_cast<std::size_t>(node)][byte & 1u];
      byte >>= 1;
      --bits;
    }
    const int value = -(node + 1);
    if (value == kEnd) return;
    out.Put(static_cast<std::uint8_t>(value));
  }
}

// LZW as Unix compress wrote it: codes packed from the low bit, read n_bits bytes (eight codes) at a
// time, a new group begun whenever the code width grows or a clear code comes; 256 clears.
class LzwCodes {
 public:
  LzwCodes(TPackedInput& in, int max_bits) : in_(in), max_bits_(max_bits) {}
  // -1 at the end
  int Next(int free_code, bool cleared) {
    // A new group is read after a clear, when the old one is used up, or when the next free code
    // no longer fits the width. Codes left in the old group are dropped, as the writer padded it.
    if (cleared || offset_ >= size_ || free_code > max_code_) {
      if (free_code > max_code_ && !cleared) {
        ++bits_;
        // With 9 bits the limit is 511, so free code 512 moves to 10 bits. At the full width the
        // limit is one higher, which the free code never passes, so the width stops growing.
        max_code_ = bits_ == max_bits_ ? (1 << max_bits_) : (1 << bits_) - 1;
      }
      if (cleared) {
        bits_ = 9;
        max_code_ = (1 << bits_) - 1;
      }
      std::size_t got = 0;
      std::uint8_t byte = 0;
      while (got < static_cast<std::size_t>(bits_) && in_.Next(byte)) buffer_[got++] = byte;
      if (got == 0) return -1;
      offset_ = 0;
      // Counts the bit offsets where a whole code still fits: 9 bytes at 9 bits give 72 - 8 = 64,
      // so offsets 0 to 63 hold eight codes. One stray byte gives 0, which ends the data.
      size_ = static_cast<int>(got * 8) - (bits_ - 1);
      if (size_ <= 0) return -1;
    }
    int code = 0;
    for (int i = 0; i < bits_; ++i) {
      const int bit = offset_ + i;
      code |= ((buffer_[static_cast<std::size_t>(bit >> 3)] >> (bit & 7)) & 1) << i;
    }
    offset_ += bits_;
    return code;
  }

 private:
  TPackedInput& in_;
  int max_bits_;
  int bits_ = 9;
  int max_code_ = (1 << 9) - 1;
  std::array<std::uint8_t, 16> buffer_{};
  int offset_ = 0;
  int size_ = 0;
};

// Each table entry is an earlier code plus one byte, so a string is followed back to its first
// byte on the stack and then written in reverse. Sink is anything with a Put for bytes.
template <typename Sink>
void Unlzw(TPackedInput& in, int max_bits, Sink& out) {
  constexpr int kClear = 256, kFirst = 257;
  const int max_max_code = 1 << max_bits;
  std::vector<std::uint16_t> prefix(static_cast<std::size_t>(max_max_code));
  std::vector<std::uint8_t> suffix(static_cast<std::size_t>(max_max_code));
  std::vector<std::uint8_t> stack;
  stack.reserve(static_cast<std::size_t>(max_max_code));
  LzwCodes codes(in, max_bits);
  int free_code = kFirst;
  // The first code has no string before it, so it adds no table entry and must be a plain byte.
  int old = codes.Next(free_code, false);
  if (old < 0) return;
  if (old >= 256) throw EArchiveError("an LZW code beyond the next free code");
  std::uint8_t last = static_cast<std::uint8_t>(old);
  out.Put(last);
  for (;;) {
    int code = codes.Next(free_code, false);
    if (code < 0) break;
    if (code == kClear) {
      // The code after a clear also adds an entry. Starting at 256 puts it in the slot of the
      // clear code, so usable strings begin at 257 again.
      free_code = kFirst - 1;
      code = codes.Next(free_code, true);
      if (code < 0) break;
    }
    const int incode = code;
    stack.clear();
    if (code > free_code || (code == free_code && code >= max_max_code))
      throw EArchiveError("an LZW code beyond the next free code");
    // The code names the entry about to be made: the previous string plus its own first byte.
    // Codes 65 and 257 at the start give one A, then two more.
    if (code == free_code) {
      stack.push_back(last);
      code = old;
    }
    while (code >= 256) {
      // Ends the walk if damaged data has linked entries in a circle.
      if (stack.size() >= static_cast<std::size_t>(max_max_code))
        throw EArchiveError("an LZW code beyond the next free code");
      stack.push_back(suffix[static_cast<std::size_t>(code)]);
      code = prefix[static_cast<std::size_t>(code)];
    }
    last = static_cast<std::uint8_t>(code);
    stack.push_back(last);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) out.Put(*it);
    // A full table stays as it is until a clear code comes.
    if (free_code < max_max_code) {
      prefix[static_cast<std::size_t>(free_code)] = static_cast<std::uint16_t>(old);
      suffix[static_cast<std::size_t>(free_code)] = last;
      ++free_code;
    }
    // The code as read is kept, since the walk above has changed code itself.
    old = incode;
  }
}

}  // namespace

void ArcDecode(int method, TPackedInput& in, TEntryOutput& out) {
  RunLength runs(out);
  std::uint8_t byte = 0;
  switch (method) {
    case 3:
      while (in.Next(byte)) runs.Put(byte);
      break;
    case 4:
      Unsqueeze(in, runs);
      break;
    case 8: {
      const int bits = in.Byte();
      if (bits != 12) throw EArchiveError("crunched with " + std::to_string(bits) + " bits, not 12");
      Unlzw(in, 12, runs);
      break;
    }
    case 9:
      Unlzw(in, 13, out);
      break;
    default:
      throw EArchiveError("unknown compression method");
  }
  out.Flush();
}

}  // namespace tesser
