#pragma once
// GF(2^n) multiplication written from the definition: an element's state bit (j + k) mod n is the
// coefficient of x^j; plain polynomial multiplication over GF(2), then reduction modulo
// x^n + x^(n-k) + 1. Independent of the register code under test.
#include <vector>

#include "crypto/tests/CryptoTestUtil.h"

namespace tesser::testing {

inline std::vector<bool> Coefficients(const Words& element, int n, int k) {
  std::vector<bool> c(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) c[static_cast<std::size_t>(j)] = WordBit(element, (j + k) % n);
  return c;
}

inline Words ReferenceMultiply(const Words& a, const Words& b, int n, int k) {
  const std::vector<bool> pa = Coefficients(a, n, k), pb = Coefficients(b, n, k);
  std::vector<bool> product(static_cast<std::size_t>(2 * n - 1));
  for (int i = 0; i < n; ++i) {
    if (!pa[static_cast<std::size_t>(i)]) continue;
    for (int j = 0; j < n; ++j)
      if (pb[static_cast<std::size_t>(j)])
        product[static_cast<std::size_t>(i + j)] = !product[static_cast<std::size_t>(i + j)];
  }
  // x^d = x^(d - k) + x^(d - n) for d >= n.
  for (int d = 2 * n - 2; d >= n; --d) {
    if (!product[static_cast<std::size_t>(d)]) continue;
    product[static_cast<std::size_t>(d)] = false;
    product[static_cast<std::size_t>(d - k)] = !product[static_cast<std::size_t>(d - k)];
    product[static_cast<std::size_t>(d - n)] = !product[static_cast<std::size_t>(d - n)];
  }
  Words r(a.size(), 0u);
  for (int j = 0; j < n; ++j) SetWordBit(r, (j + k) % n, product[static_cast<std::size_t>(j)]);
  return r;
}

}  // namespace tesser::testing
