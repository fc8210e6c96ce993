#pragma once
// The stutter register: a shift register that takes one extra step whenever state bits s[10] and s[17]
// are both zero, checked before each checked batch. Its plain Step and the plain TShiftReg::GetBits
// never stutter; only StepBits, StepWord, StepChecked and its own GetBits do.
#include <cstdint>
#include <functional>

#include "crypto/ShiftReg.h"

namespace tesser {

class TStutterShiftReg : public TShiftReg {
 public:
  static constexpr int StutterStep = 1;
  // s[10] and s[17] in word 0.
  static constexpr std::uint32_t StutterMask = 0x00204000u;

  using TShiftReg::TShiftReg;

  std::function<void(TStutterShiftReg& sender)> OnStutter;

  // Stutter check, then the plain batch.
  void StepBits(int count);
  void StepWord();
  // The batching of Step, each batch through the checked StepBits / StepWord.
  void StepChecked(int count);
  // Stutter check; the output word; then count plain steps when count <= StepWidth(), else
  // StepWidth() plain steps and StepChecked (count - StepWidth()).
  std::uint32_t GetBits(int count) override;

  void DoStutter();

 private:
  void CheckStutter();
};

}  // namespace tesser
