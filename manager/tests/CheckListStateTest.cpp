/*
 * Exercises a list of three-state check marks addressed by item index, where a state is set
 * directly, through a plain checked flag, or by a click. Each changing call reports whether it
 * altered anything, so the tests pair that result with the state read back afterwards.
 */
#include <gtest/gtest.h>

#include "manager/CheckListState.h"

namespace tesser {
namespace {

TEST(CheckListStateTest, StatesAndChecked) {
  TCheckListState items;
  items.Insert(0);
  items.Insert(1);
  EXPECT_FALSE(items.Checked(0));
  EXPECT_EQ(items.State(0), csUnchecked);
  EXPECT_TRUE(items.SetState(0, csGrayed));
  EXPECT_FALSE(items.Checked(0));
  EXPECT_FALSE(items.SetState(0, csGrayed));  // no change, no repaint
  EXPECT_TRUE(items.SetState(0, csChecked));
  EXPECT_TRUE(items.Checked(0));
  EXPECT_TRUE(items.SetChecked(0, false));
  EXPECT_EQ(items.State(0), csUnchecked);
  EXPECT_TRUE(items.SetChecked(1, true));
  EXPECT_EQ(items.State(1), csChecked);
  // A value that is none of the three states is refused, and the item keeps the state it had.
  EXPECT_FALSE(items.SetState(1, 3));
  EXPECT_EQ(items.State(1), csChecked);

  // States follow their items.
  items.Insert(0);
  // Inserting at 0 pushes the checked item from index 1 to 2; the removal below brings it back to
  // 1.
  EXPECT_EQ(items.State(0), csUnchecked);
  EXPECT_EQ(items.State(2), csChecked);
  items.Remove(0);
  EXPECT_EQ(items.State(1), csChecked);
}

TEST(CheckListStateTest, OutsideTheListReadsUncheckedAndWritesNothing) {
  TCheckListState items;
  items.Insert(0);
  // With one item, 1 is the first index past the end.
  for (const int index : {-1, 1, 1000}) {
    EXPECT_FALSE(items.SetState(index, csChecked));
    EXPECT_FALSE(items.SetChecked(index, true));
    EXPECT_FALSE(items.Click(index));
    EXPECT_EQ(items.State(index), csUnchecked);
    EXPECT_FALSE(items.Checked(index));
  }
  EXPECT_EQ(items.Count(), 1u);
}

TEST(CheckListStateTest, ClickCycles) {
  TCheckListState items;
  items.Insert(0);
  items.SetAllowGrayed(true);
  // The cycle starts from unchecked, the state of a new item.
  const std::uint8_t cycle[] = {csGrayed, csChecked, csUnchecked};
  for (const std::uint8_t expected : cycle) {
    EXPECT_TRUE(items.Click(0));
    EXPECT_EQ(items.State(0), expected);
  }
  items.SetAllowGrayed(false);
  items.SetState(0, csGrayed);
  EXPECT_TRUE(items.Click(0));  // toggles Checked: grayed counts as unchecked
  EXPECT_EQ(items.State(0), csChecked);
  EXPECT_TRUE(items.Click(0));
  EXPECT_EQ(items.State(0), csUnchecked);
}

}  // namespace
}  // namespace tesser
