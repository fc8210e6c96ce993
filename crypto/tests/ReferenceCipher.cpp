/*
 * Produces a keystream from three stuttering shift registers and encrypts or decrypts buffers with
 * it. Register 1 selects whether register 2 or 3 supplies the next output, and the combiner XORs
 * that output over chunks of up to 256 bytes and swaps their bytes by a table. Registers, bit
 * buffers and the table carry over from call to call, so decryption matches encryption only from
 * the same starting state and with the same division into buffers.
 */
#include "crypto/tests/ReferenceCipher.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "crypto/CRC32.h"

namespace tesser::testing::reference {

// ---- RefShiftReg

RefShiftReg::RefShiftReg(int n, int k)
    : n_(n),
      k_(k),
      width_(std::min(32, k)),
      output_(WindowEndingAt(n - 1)),
      tap_(WindowEndingAt(k - 1)),
      state_(n),
      words_(state_.Words().data()),
      word_count_(state_.WordCount()) {}

RefShiftReg::Window RefShiftReg::WindowEndingAt(int bit) {
  // s[0] is the top bit of word 0, so the last bit of a window is its lowest. Bit 126 gives start
  // 95, which is word 2 and shift 31. Bit 19 would give start -12, so word 0 is shifted right by
  // 12 and the top 12 bits read as zero.
  const int start = bit - 31;
  if (start < 0) return {0, 31 - bit, true};
  return {start / 32, start % 32, false};
}

std::uint32_t RefShiftReg::ReadWindow(const Window& window) const {
  if (window.clipped) return words_[0] >> window.shift;
  const std::uint32_t high = words_[window.word];
  // A right shift by 32 would be undefined, and the next word may lie past the end of the array.
  if (window.shift == 0) return high;
  return (high << window.shift) | (words_[window.word + 1] >> (32 - window.shift));
}

void RefShiftReg::ShiftIn(int count, std::uint32_t f) {
  // Goes from the last word down, so that words_[i - 1] is still unshifted when its low bits are
  // carried over. count must be 1 to 31.
  for (int i = word_count_ - 1; i > 0; --i)
    words_[i] = (words_[i] >> count) | (words_[i - 1] << (32 - count));
  const std::uint32_t low = f & ((1u << count) - 1u);
  words_[0] = (words_[0] >> count) | (low << (32 - count));
}

void RefShiftReg::StepBits(int count) {
  if (count <= 0) return;
  if (count >= 32) return StepWord();
  ShiftIn(count, ReadWindow(output_) ^ ReadWindow(tap_));
}

void RefShiftReg::StepWord() {
  // Read before the words move. The low bit of f is the first feedback bit made, so it ends
  // deepest, at s[31].
  const std::uint32_t f = ReadWindow(output_) ^ ReadWindow(tap_);
  std::copy_backward(words_, words_ + word_count_ - 1, words_ + word_count_);
  words_[0] = f;
}

void RefShiftReg::Step(int count) {
  if (count <= 0) return;
  // A batch may not exceed the tap position, because it would need feedback bits that are not made
  // yet. With width 32, 45 steps become 13 and one word.
  const int rest = count % width_;
  if (rest != 0) StepBits(rest);
  for (int chunks = count / width_; chunks > 0; --chunks) {
    if (width_ == 32)
      StepWord();
    else
      StepBits(width_);
  }
}

// The whole window is returned whatever count is, so callers mask off the bits they did not ask
// for.
std::uint32_t RefShiftReg::GetBits(int count) {
  const std::uint32_t word = OutputWord();
  Step(count);
  return word;
}

// ---- RefStutterShiftReg

void RefStutterShiftReg::CheckStutter() {
  // The mask covers s[10] and s[17]. When both are zero the register takes one extra step, which
  // is not checked itself.
  if ((State().Words()[0] & 0x00204000u) != 0) return;
  Step(1);
}

void RefStutterShiftReg::CheckedStepBits(int count) {
  CheckStutter();
  StepBits(count);
}

void RefStutterShiftReg::CheckedStepWord() {
  CheckStutter();
  StepWord();
}

void RefStutterShiftReg::StepChecked(int count) {
  if (count <= 0) return;
  const int width = std::min(32, MidTap());
  const int rest = count % width;
  if (rest != 0) CheckedStepBits(rest);
  for (int chunks = count / width; chunks > 0; --chunks) {
    if (width == 32)
      CheckedStepWord();
    else
      CheckedStepBits(width);
  }
}

std::uint32_t RefStutterShiftReg::GetBits(int count) {
  CheckStutter();
  const std::uint32_t word = OutputWord();
  const int width = std::min(32, MidTap());
  if (count <= width) {
    // The check above already covers this first batch, so it is stepped plainly; only the steps
    // beyond it go through StepChecked.
    Step(count);
  } else {
    Step(width);
    StepChecked(count - width);
  }
  return word;
}

// ---- RefMixtureGenerator

RefMixtureGenerator::RefMixtureGenerator(TGeneratorSizes sizes) : TAbstractGenerator(0) {
  const std::vector<TGeneratorSize> members = MembersLargestFirst(sizes);
  for (std::size_t i = 0; i < 3; ++i) {
    const TTrinomial t = Trinomial(members.at(i));
    registers_[i] = std::make_unique<RefStutterShiftReg>(t.N, t.K);
    chunks_[i] = std::min(32, t.N);
    size_ += t.N;
  }
}

void RefMixtureGenerator::LoadKey(const TKey& key) {
  for (int i = 1; i <= 3; ++i) Register(i).LoadState(*key.GetSubKey(i));
  // Bits buffered under the former key would otherwise lead the new stream.
  buffers_.fill(0);
  bits_left_.fill(0);
}

void RefMixtureGenerator::Reseed() {
  RefStutterShiftReg& first = Register(1);
  const TCustomBitArray saved(first.State());
  for (int r = 2; r <= 3; ++r) {
    RefStutterShiftReg& target = Register(r);
    for (int i = 1; i <= target.Length(); ++i) target.SetBit(i, first.GetBits(1) & 1u);
  }
  // A register of all zeros feeds back only zeros and would never leave that state, so one bit is
  // forced on.
  Register(2).SetBit(1, true);
  Register(3).SetBit(1, true);
  first.LoadState(saved);
}

void RefMixtureGenerator::Step(int count) {
  for (; count > 0; count -= 32) GetBits(std::min(count, 32));
}

std::uint32_t RefMixtureGenerator::RegisterBit(int i) {
  const auto slot = static_cast<std::size_t>(i - 1);
  if (bits_left_[slot] == 0) {
    buffers_[slot] = Register(i).GetBits(chunks_[slot]);
    bits_left_[slot] = chunks_[slot];
  }
  const std::uint32_t bit = buffers_[slot] & 1u;
  buffers_[slot] >>= 1;
  --bits_left_[slot];
  return bit;
}

std::uint32_t RefMixtureGenerator::GetBits(int count) {
  std::uint32_t result = 0;
  for (int t = 0; t < count; ++t) {
    // Only the selected register gives up a bit; the other stands still, so their buffers drain at
    // different rates.
    const std::uint32_t bit = RegisterBit(1) == 0 ? RegisterBit(2) : RegisterBit(3);
    if (t < 32) result |= bit << t;
  }
  return result;
}

std::uint8_t RefMixtureGenerator::GetByte() {
  // One selector bit covers the whole byte, and the 8 bits come straight from the register, past
  // any bits waiting in its buffer.
  const int source = RegisterBit(1) == 0 ? 2 : 3;
  return static_cast<std::uint8_t>(Register(source).GetBits(8));
}

std::uint32_t RefMixtureGenerator::GetDWord() {
  const int source = RegisterBit(1) == 0 ? 2 : 3;
  return Register(source).GetBits(32);
}

// ---- RefCombiner

RefCombiner::RefCombiner(RefMixtureGenerator& generator) : generator_(generator), table_(256, generator) {}

std::uint8_t RefCombiner::KeyByte() {
  return Granularity == gByte ? generator_.GetByte() : static_cast<std::uint8_t>(generator_.GetBits(8));
}

void RefCombiner::ProcessChunk(Direction direction, std::uint32_t& reg, std::span<std::uint8_t> chunk) {
  const int length = static_cast<int>(chunk.size());
  std::uint8_t* data = chunk.data();
  // The CRC runs over the plaintext in both directions, before the change here and after it when
  // decrypting, so both sides get the same reg and the same skip below.
  if (direction == Direction::Encrypt) CRC32Update(reg, chunk);
  std::optional<TSwapTable> own;
  if (length < 256) own.emplace(length, generator_);
  const TSwapTable& table = own ? *own : table_;
  // As long as the table holds each index once, the pairs are disjoint and a second pass undoes
  // the first. An odd length leaves the last entry unpaired.
  auto exchange = [&] {
    for (int t = 0; t < length - 1; t += 2) std::swap(data[table[t]], data[table[t + 1]]);
  };
  if (direction == Direction::Decrypt) exchange();
  for (int j = 0; j < length; ++j) data[j] ^= KeyByte();
  if (direction == Direction::Encrypt) exchange();
  if (direction == Direction::Decrypt) CRC32Update(reg, chunk);
  // Discards 0 to 15 key bytes by the running CRC, so later keystream depends on the plaintext so
  // far: a reg ending in hex A drops 10.
  for (std::uint32_t skip = reg & skip_mask_; skip > 0; --skip) generator_.GetByte();
}

std::uint32_t RefCombiner::ProcessBuffer(Direction direction, std::span<std::uint8_t> buffer) {
  std::uint32_t reg = 0xFFFFFFFFu;
  std::size_t offset = 0;
  // A buffer of 600 bytes gives full chunks at 0 and 256 and a tail of 88 with a table of its own.
  // An empty buffer returns 0.
  for (; offset + 256 <= buffer.size(); offset += 256) {
    if (offset % static_cast<std::size_t>(buffer_size_) == 0) table_.Shuffle();
    ProcessChunk(direction, reg, buffer.subspan(offset, 256));
  }
  if (offset < buffer.size()) ProcessChunk(direction, reg, buffer.subspan(offset));
  return ~reg;
}

std::uint32_t RefCombiner::EncryptBuffer(std::span<std::uint8_t> buffer) {
  return ProcessBuffer(Direction::Encrypt, buffer);
}

std::uint32_t RefCombiner::DecryptBuffer(std::span<std::uint8_t> buffer) {
  return ProcessBuffer(Direction::Decrypt, buffer);
}

}  // namespace tesser::testing::reference
