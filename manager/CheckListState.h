#pragma once
// The item states of the check-list box: each item is unchecked (0), checked (1) or grayed (2), kept
// beside the list's items as they are inserted and removed. Never raises.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesser {

enum TCheckState : std::uint8_t { csUnchecked = 0, csChecked = 1, csGrayed = 2 };

struct TItemState {
  bool checked = false;
  std::uint8_t state = csUnchecked;
};

class TCheckListState {
 public:
  // Whether a click passes through grayed; false at first.
  bool AllowGrayed() const { return allow_grayed_; }
  void SetAllowGrayed(bool value) { allow_grayed_ = value; }

  // Follow the list: an item inserted at index (unchecked), removed, or all gone.
  void Insert(std::size_t index);
  void Remove(std::size_t index);
  void Clear() { items_.clear(); }
  std::size_t Count() const { return items_.size(); }

  // Outside the list: false and csUnchecked.
  bool Checked(int index) const;
  std::uint8_t State(int index) const;
  // Each returns whether the item changed (the control then repaints). Outside the list, or for a state
  // other than 0, 1 or 2, nothing changes.
  bool SetChecked(int index, bool checked);
  bool SetState(int index, std::uint8_t state);
  // A click on the item's box: with AllowGrayed unchecked -> grayed -> checked -> unchecked, else
  // Checked toggles.
  bool Click(int index);

 private:
  bool Inside(int index) const { return index >= 0 && static_cast<std::size_t>(index) < items_.size(); }

  bool allow_grayed_ = false;
  std::vector<TItemState> items_;
};

}  // namespace tesser
