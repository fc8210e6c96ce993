#pragma once
// Helpers shared by the cryptosystem tests: error checks, fixed-seed random words and a bit-at-a-time
// register step written from the single-step rule, independent of the word-level code under test.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "crypto/Key.h"
#include "platform/testing/ExpectError.h"

namespace tesser::testing {

inline constexpr TGeneratorSize AllGeneratorSizes[] = {gs87_74,   gs89_51,    gs127_97,  gs521_158,
                                                       gs607_273, gs1279_418, gs2281_915};

using Words = std::vector<std::uint32_t>;

inline Words RandomWords(std::mt19937& rng, int n) {
  Words w(static_cast<std::size_t>((n - 1) / 32 + 1));
  for (auto& x : w) x = static_cast<std::uint32_t>(rng());
  return w;
}

// Bit i of a word array (any i < 32W, tail included): bit 31 - i mod 32 of word i div 32.
inline bool WordBit(const Words& w, int i) {
  return (w[static_cast<std::size_t>(i / 32)] >> (31 - i % 32)) & 1u;
}

inline void SetWordBit(Words& w, int i, bool v) {
  const std::uint32_t mask = 1u << (31 - i % 32);
  auto& word = w[static_cast<std::size_t>(i / 32)];
  word = v ? word | mask : word & ~mask;
}

// f := s[n-1] xor s[k-1]; every bit moves one position up, the tail included and the top bit lost;
// s[0] := f.
inline void ReferenceStep(Words& w, int n, int k) {
  const bool f = WordBit(w, n - 1) ^ WordBit(w, k - 1);
  for (int i = static_cast<int>(w.size()) * 32 - 1; i >= 1; --i) SetWordBit(w, i, WordBit(w, i - 1));
  SetWordBit(w, 0, f);
}

inline void ReferenceSteps(Words& w, int n, int k, int count) {
  for (int i = 0; i < count; ++i) ReferenceStep(w, n, k);
}

template <typename Array>
Words WordsOf(const Array& a) {
  return Words(a.Words().begin(), a.Words().end());
}

template <typename T>
Words WordsOf(std::span<T> words) {
  return Words(words.begin(), words.end());
}

}  // namespace tesser::testing
