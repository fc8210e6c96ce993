#pragma once
// Word-array helpers that look only at bits 0..n-1 (the data bits) and never touch the tail bits past
// n - 1 in the last word: keys, field elements and register states keep their tails as the word
// operations leave them, but no result depends on them.
#include <cstdint>

namespace tesser {

// The data bits of the last word of an n-bit array.
constexpr std::uint32_t DataMask(int n) {
  const int used = (n - 1) % 32 + 1;
  return used == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> used);
}

constexpr int DataWords(int n) { return (n - 1) / 32 + 1; }

// Bit i of a word array: bit 31 - i mod 32 of word i div 32.
inline bool WordBit(const std::uint32_t* words, int i) { return (words[i / 32] >> (31 - i % 32)) & 1u; }

inline bool DataBitsZero(const std::uint32_t* words, int n) {
  const int last = DataWords(n) - 1;
  for (int w = 0; w < last; ++w)
    if (words[w] != 0) return false;
  return (words[last] & DataMask(n)) == 0;
}

inline bool DataBitsOne(const std::uint32_t* words, int n) {
  const int last = DataWords(n) - 1;
  for (int w = 0; w < last; ++w)
    if (words[w] != 0xFFFFFFFFu) return false;
  return (words[last] & DataMask(n)) == DataMask(n);
}

inline bool DataBitsEqual(const std::uint32_t* a, const std::uint32_t* b, int n) {
  const int last = DataWords(n) - 1;
  for (int w = 0; w < last; ++w)
    if (a[w] != b[w]) return false;
  return ((a[last] ^ b[last]) & DataMask(n)) == 0;
}

// Clears bits 0..n-1; the tail bits stay.
inline void ClearDataBits(std::uint32_t* words, int n) {
  const int last = DataWords(n) - 1;
  for (int w = 0; w < last; ++w) words[w] = 0;
  words[last] &= ~DataMask(n);
}

}  // namespace tesser
