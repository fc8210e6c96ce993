/*
 * Puts a stutter check in front of a batch of steps: when the sequence reports one due, a single
 * plain step is taken and OnStutter is called, then the batch itself runs through the plain base
 * methods.
 */
#include "crypto/StutGen.h"

namespace tesser {

void TStutterShiftReg::CheckStutter() {
  if (!Sequence().StutterDue()) return;
  TShiftReg::Step(StutterStep);
  DoStutter();
}

void TStutterShiftReg::DoStutter() {
  if (OnStutter) OnStutter(*this);
}

void TStutterShiftReg::StepBits(int count) {
  CheckStutter();
  TShiftReg::StepBits(count);
}

void TStutterShiftReg::StepWord() {
  CheckStutter();
  TShiftReg::StepWord();
}

void TStutterShiftReg::StepChecked(int count) {
  if (count <= 0) return;
  const int width = StepWidth();
  const int rest = count % width;
  // The remainder goes first, and every batch gets its own check: 70 steps at width 32 run as 6,
  // 32 and 32, with three checks.
  if (rest != 0) StepBits(rest);
  for (int chunks = count / width; chunks > 0; --chunks) {
    if (width == 32)
      StepWord();
    else
      StepBits(width);
  }
}

std::uint32_t TStutterShiftReg::GetBits(int count) {
  CheckStutter();
  const std::uint32_t word = OutputWord();
  if (count <= StepWidth()) {
    TShiftReg::Step(count);
  } else {
    // The check at the top already covers this first batch; another one here could step the
    // register after the word was read.
    TShiftReg::Step(StepWidth());
    StepChecked(count - StepWidth());
  }
  return word;
}

}  // namespace tesser
