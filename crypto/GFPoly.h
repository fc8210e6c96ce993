#pragma once
// GF(2^n) in plain polynomial form for the fast powers: coefficient j at bit j mod 64 of limb j div 64,
// products by carry-less multiplication (the processor's instruction when it has one), reduced modulo
// x^n + x^(n-k) + 1 in place, a limb at a time. Agrees with the register multiplier in bits 0..n-1;
// elements converted back carry zero tail bits. An object keeps a scratch product, so one object serves
// one thread.
#include <cstdint>
#include <vector>

namespace tesser {

// The 128-bit carry-less product of two 64-bit words.
struct TCarrylessProduct {
  std::uint64_t low;
  std::uint64_t high;
  friend bool operator==(const TCarrylessProduct&, const TCarrylessProduct&) = default;
};
TCarrylessProduct CarrylessMultiplyPortable(std::uint64_t a, std::uint64_t b);
// The processor's instruction when it has one, else the portable code.
TCarrylessProduct CarrylessMultiply(std::uint64_t a, std::uint64_t b);
bool CarrylessMultiplyInHardware();

class TGFPolyField {
 public:
  using Poly = std::vector<std::uint64_t>;

  TGFPolyField(int n, int k);

  // From the register representation (state bit (j + k) mod n carries x^j); tail bits are ignored.
  Poly FromElement(const std::uint32_t* words) const;
  // Into the register representation, tail bits zero.
  void ToElement(const Poly& p, std::uint32_t* words) const;

  // x^e, e >= 0.
  Poly PowerOfX(std::int64_t e) const;

  // r := a x b; r may be a or b.
  void Multiply(Poly& r, const Poly& a, const Poly& b) const;
  void Square(Poly& a) const;
  // a := a x x^e, e >= 0.
  void MultiplyByPowerOfX(Poly& a, std::int64_t e) const;

 private:
  // a := product_ mod x^n + x^(n-k) + 1; product_ is overwritten.
  void ReduceInto(Poly& a) const;

  int n_;
  int k_;
  int limbs_;
  mutable std::vector<std::uint64_t> product_;  // 2 x limbs
};

}  // namespace tesser
