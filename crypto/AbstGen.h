#pragma once
// The base of every bit generator: shift registers and the mixture generator.
#include <cstdint>

namespace tesser {

class TAbstractGenerator {
 public:
  explicit TAbstractGenerator(int size) : size_(size) {}
  virtual ~TAbstractGenerator() = default;

  // The generator size in bits.
  int Size() const { return size_; }

  virtual bool GetBit(int i) const = 0;
  virtual void SetBit(int i, bool value) = 0;
  virtual void Step(int count) = 0;
  // The next count output bits (count <= 32), the first of them in the least significant position.
  virtual std::uint32_t GetBits(int count) = 0;
  virtual std::uint8_t GetByte() = 0;

 protected:
  int size_;
};

}  // namespace tesser
