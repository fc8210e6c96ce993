/*
 * Hooks a control's mouse-move handler and turns the moves into queued bits. While the source is
 * active, a move adds eight bits through AddSample and Insert, which drops old bits to make room;
 * active or not, the event then goes on to the handler that was there before.
 */
#include "crypto/TrueRand.h"

#include <utility>

namespace tesser {

// The installed handler captures this, so it must be off the control before the object goes.
TMouseRandomSource::~TMouseRandomSource() { SetControl(nullptr); }

void TMouseRandomSource::MakeRoom(int n) {
  // n never exceeds the capacity, so the excess is always held.
  const int excess = Count() + n - Capacity();
  // With a capacity of 32, 30 bits held and 4 coming, 2 are dropped.
  if (excess > 0) Discard(excess);
}

void TMouseRandomSource::Insert(std::uint32_t value, int n) {
  // A count outside the range discards nothing and is left to the base method to deal with.
  if (n > 0 && n <= MaxInsertBits) MakeRoom(n);
  TRandomSource::Insert(value, n);
}

void TMouseRandomSource::InsertDWord(std::uint32_t value) {
  MakeRoom(32);
  TRandomSource::InsertDWord(value);
}

void TMouseRandomSource::AddSample(TShiftState, int x, int y) {
  Insert(static_cast<std::uint32_t>(x) & 15u, 4);
  Insert(static_cast<std::uint32_t>(y) & 15u, 4);
}

void TMouseRandomSource::SetControl(IMouseMoveControl* control) {
  // Unhooking comes first even if the same control is passed again; otherwise the saved handler
  // would be this object's own, and MouseMove would call itself without end.
  if (control_ != nullptr) {
    control_->SetMouseMoveHandler(std::move(previous_handler_));
    previous_handler_ = nullptr;
    control_ = nullptr;
  }
  if (control == nullptr) return;
  previous_handler_ = control->MouseMoveHandler();
  control->SetMouseMoveHandler(
      [this](IMouseMoveControl& sender, TShiftState shift, int x, int y) { MouseMove(sender, shift, x, y); });
  control_ = control;
}

void TMouseRandomSource::MouseMove(IMouseMoveControl& sender, TShiftState shift, int x, int y) {
  if (active_) AddSample(shift, x, y);
  if (previous_handler_) previous_handler_(sender, shift, x, y);
}

}  // namespace tesser
