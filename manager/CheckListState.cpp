/*
 * Keeps one state per list item in a vector that follows the list's insertions and removals by
 * index. Clicks and SetChecked end in SetState, the one place that changes an existing item, so
 * its two fields stay in step.
 */
#include "manager/CheckListState.h"

namespace tesser {

void TCheckListState::Insert(std::size_t index) {
  // An index past the end appends: inserting at 9 in a list of 3 makes item 3.
  if (index > items_.size()) index = items_.size();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), TItemState{});
}

void TCheckListState::Remove(std::size_t index) {
  if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool TCheckListState::Checked(int index) const {
  return Inside(index) && items_[static_cast<std::size_t>(index)].checked;
}

std::uint8_t TCheckListState::State(int index) const {
  return Inside(index) ? items_[static_cast<std::size_t>(index)].state : std::uint8_t{csUnchecked};
}

bool TCheckListState::SetChecked(int index, bool checked) {
  return SetState(index, checked ? csChecked : csUnchecked);
}

bool TCheckListState::SetState(int index, std::uint8_t state) {
  if (!Inside(index) || state > csGrayed) return false;
  TItemState& item = items_[static_cast<std::size_t>(index)];
  if (item.state == state) return false;
  item.state = state;
  // Only csChecked counts as checked, so a grayed item reads false in Checked().
  item.checked = state == csChecked;
  return true;
}

bool TCheckListState::Click(int index) {
  // Without grayed clicks, an item already grayed becomes checked.
  if (!allow_grayed_) return SetChecked(index, !Checked(index));
  switch (State(index)) {
    case csUnchecked:
      return SetState(index, csGrayed);
    case csGrayed:
      return SetState(index, csChecked);
    default:
      return SetState(index, csUnchecked);
  }
}

}  // namespace tesser
