/*
 * Checks a tree with multiple selection, covering clicks and keys, the selection list, deletion,
 * collapsing and the order keys of its nodes. Three things move together but are kept apart: the
 * list of selected nodes, the Selected highlight on a node, and the caret with its focus. Presses
 * change all of them, while the state setters touch a single flag. Order keys are fractions that
 * rise in tree order, so a node can be put between two others without renumbering the rest until
 * precision runs out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "desktop/MultiSelectTree.h"
#include "desktop/testing/MultiSelectCases.h"

namespace tesser {
namespace {

using Names = std::vector<std::string>;

using testing::ClickCase;
using testing::ClickCases;
using testing::Step;

// SmallTree supplies the tree with top nodes A to D, the lookup N by text, and the name lists used
// for comparing.
class MultiSelectTreeTest : public ::testing::Test, protected testing::SmallTree {};

TEST_F(MultiSelectTreeTest, ClickSequences) {
  for (const ClickCase& c : ClickCases()) {
    // Every case gets a new tree, since selection and caret carry over from one step to the next.
    testing::SmallTree fresh;
    for (const Step& step : c.steps) {
      // A step with a node is a mouse press on it; one without is a key press, which starts from
      // the current caret.
      if (step.node != nullptr)
        fresh.tree_.LeftPress(fresh.N(step.node), step.shift);
      else
        fresh.tree_.KeyPress(step.key, step.shift);
    }
    EXPECT_EQ(fresh.Selection(), c.selection) << c.what;
    ASSERT_NE(fresh.tree_.Caret(), nullptr) << c.what;
    EXPECT_EQ(fresh.tree_.Caret()->Text, c.caret) << c.what;
    // The highlight follows the list: the caret of a Ctrl removal is not highlighted.
    Names highlighted = fresh.Highlighted();
    // Both lists are sorted, so this compares just which nodes are highlighted. The order of the
    // selection is covered by the check above.
    Names sorted = c.selection;
    std::sort(sorted.begin(), sorted.end());
    std::sort(highlighted.begin(), highlighted.end());
    EXPECT_EQ(highlighted, sorted) << c.what;
  }
}

// With multiple selection off, Ctrl and Shift have no effect: each press moves the caret and the
// single highlight and reports one change, while the list stays empty.
TEST_F(MultiSelectTreeTest, WithoutMultiSelectNothingIsCounted) {
  tree_.MultiSelect = false;
  std::vector<TMSTreeNode*> changes;
  tree_.OnChange = [&changes](TMSTreeNode* node) { changes.push_back(node); };
  tree_.LeftPress(N("A1"), ssNone);
  tree_.LeftPress(N("C"), ssCtrl);
  tree_.LeftPress(N("A2"), ssShift);
  EXPECT_EQ(tree_.SelectionCount(), 0);
  EXPECT_TRUE(tree_.SelectionList().empty());
  EXPECT_EQ(tree_.Selections(0), nullptr);
  EXPECT_EQ(tree_.Caret(), N("A2"));
  EXPECT_EQ(Highlighted(), Names{"A2"});
  EXPECT_EQ(changes, (std::vector<TMSTreeNode*>{N("A1"), N("C"), N("A2")}));

  // Switching it off keeps the list but hides it.
  tree_.MultiSelect = true;
  tree_.AddToSelection(N("D"));
  tree_.MultiSelect = false;
  // SelectionList returns the stored list even now, whereas IsInSelection answers -1 until the
  // switch is on again.
  EXPECT_EQ(tree_.SelectionList().size(), 1u);
  EXPECT_EQ(tree_.IsInSelection(N("D")), -1);
  tree_.MultiSelect = true;
  EXPECT_EQ(tree_.IsInSelection(N("D")), 0);
}

TEST_F(MultiSelectTreeTest, ListOperations) {
  tree_.AddToSelection(N("B1"));
  tree_.AddToSelection(N("A"));
  // Adding a node twice or adding null changes nothing, so two names remain.
  tree_.AddToSelection(N("B1"));
  tree_.AddToSelection(nullptr);
  EXPECT_EQ(Selection(), (Names{"B1", "A"}));
  // A is the second name in Selection(), yet the result is 0. Do not use it as an index into that
  // order; -1 means not listed.
  EXPECT_EQ(tree_.IsInSelection(N("A")), 0);
  EXPECT_EQ(tree_.IsInSelection(N("C")), -1);
  // With two nodes listed, 2 is one past the end; an index out of range gives null.
  EXPECT_EQ(tree_.Selections(2), nullptr);
  EXPECT_EQ(tree_.Selections(-1), nullptr);
  tree_.RemoveFromSelection(N("B1"));
  EXPECT_EQ(Selection(), Names{"A"});
  EXPECT_FALSE(N("B1")->Selected);
  tree_.ClearSelection();
  EXPECT_EQ(tree_.SelectionCount(), 0);
  EXPECT_TRUE(Highlighted().empty());

  // The state setters touch one state of one node only.
  tree_.SetSelectedState(N("C1"), true);
  tree_.SetFocusedState(N("C1"), true);
  tree_.SetSelectedState(nullptr, true);
  EXPECT_TRUE(N("C1")->Selected && N("C1")->Focused);
  // Highlighting and focusing a node by hand neither lists it nor makes it the caret.
  EXPECT_EQ(tree_.SelectionCount(), 0);
  EXPECT_EQ(tree_.Caret(), nullptr);

  // Starting with D already in the vector shows that GetAllNodes appends: D comes first, followed
  // by the nine nodes in tree order.
  std::vector<TMSTreeNode*> all{N("D")};
  tree_.GetAllNodes(all);  // appends
  Names names;
  for (const TMSTreeNode* node : all) names.push_back(node->Text);
  EXPECT_EQ(names, (Names{"D", "A", "A1", "A2", "B", "B1", "B2", "C", "C1", "D"}));
  std::vector<TMSTreeNode*> top;
  tree_.GetTopNodes(top);
  EXPECT_EQ(top, (std::vector<TMSTreeNode*>{N("A"), N("B"), N("C"), N("D")}));
  TMSTree empty;
  // An empty tree appends nothing, so the four top nodes from before remain.
  empty.GetAllNodes(top);
  empty.GetTopNodes(top);
  EXPECT_EQ(top.size(), 4u);
}

TEST_F(MultiSelectTreeTest, DeletingTheSelectedNodeSelectsNoNeighbour) {
  tree_.LeftPress(N("A1"), ssNone);
  tree_.LeftPress(N("C"), ssCtrl);
  // C is both selected and the caret, so its removal has to take it off the list and find a new
  // caret without selecting that one.
  tree_.Delete(*N("C"));
  EXPECT_EQ(Selection(), Names{"A1"});
  // The caret went to the next sibling, focused but neither listed nor highlighted.
  EXPECT_EQ(tree_.Caret(), N("D"));
  EXPECT_TRUE(N("D")->Focused);
  EXPECT_FALSE(N("D")->Selected);
  EXPECT_EQ(Highlighted(), Names{"A1"});

  // After the deletion a click is a click again.
  tree_.LeftPress(N("B"), ssCtrl);
  EXPECT_EQ(Selection(), (Names{"A1", "B"}));
}

TEST_F(MultiSelectTreeTest, DeletingAParentTakesItsSelectedChildrenOutOfTheList) {
  tree_.LeftPress(N("D"), ssNone);
  tree_.LeftPress(N("A1"), ssCtrl);
  tree_.LeftPress(N("A2"), ssCtrl);
  // A1 and A2 go with their parent. They must leave the list too, or it would hold pointers to
  // deleted nodes.
  tree_.Delete(*N("A"));
  EXPECT_EQ(Selection(), Names{"D"});
  EXPECT_EQ(tree_.Caret(), N("B"));  // the caret was inside: the next sibling of the deleted branch
  tree_.Delete(*N("D"));
  tree_.Clear();
  EXPECT_TRUE(tree_.Empty());
  EXPECT_EQ(tree_.SelectionCount(), 0);
  EXPECT_EQ(tree_.Caret(), nullptr);
}

TEST_F(MultiSelectTreeTest, CollapsingMovesAnInsideCaretToTheBranch) {
  tree_.LeftPress(N("C1"), ssNone);
  // C1 would be hidden with the caret on it, so caret and selection both pass to C.
  tree_.SetExpanded(*N("C"), false);
  EXPECT_EQ(tree_.Caret(), N("C"));
  EXPECT_EQ(Selection(), Names{"C"});
}

// Keys in tree order, checked strictly increasing.
void ExpectIncreasing(const TMSTree& tree) {
  std::vector<TMSTreeNode*> all;
  tree.GetAllNodes(all);
  // Comparing neighbours is enough, as the order carries over to all pairs. An empty tree or a
  // single node passes without a comparison.
  for (std::size_t i = 1; i < all.size(); ++i)
    ASSERT_LT(all[i - 1]->OrderKey, all[i]->OrderKey) << "at " << i << " of " << all.size();
}

TEST(MultiSelectOrderKeys, InsertionRules) {
  TMSTree tree;
  TMSTreeNode& first = tree.AddChild(nullptr, "1");
  EXPECT_EQ(first.OrderKey, 1);
  for (const char* name : {"2", "3", "4"}) tree.AddChild(nullptr, name);
  EXPECT_EQ(tree.TopNodes().back()->OrderKey, 4);
  // Index 3 is the place before "4", so the key is halfway between 3 and 4.
  EXPECT_EQ(tree.Insert(nullptr, 3, "3.5").OrderKey, 3.5L);
  // Before the first node the key is halfway between 0 and the old first key of 1.
  EXPECT_EQ(tree.Insert(nullptr, 0, "0.5").OrderKey, 0.5L);
  // A child of the last node comes after it: last + 1; a child in the middle, halfway to the next node.
  EXPECT_EQ(tree.AddChild(tree.TopNodes().back().get(), "5").OrderKey, 5);
  // TopNodes()[1] is "1" by now, because "0.5" took index 0. Its child falls between keys 1 and 2.
  EXPECT_EQ(tree.AddChild(tree.TopNodes()[1].get(), "1.5").OrderKey, 1.5L);
  ExpectIncreasing(tree);
}

TEST(MultiSelectOrderKeys, RenumberingRoundsHalvesToEven) {
  // In this tree of two nodes the first key is the rounded start plus 3. 2.5 rounds to the even 2
  // and gives 5, where rounding halves up would give 6; 3.5 rounds to 4 and gives 7.
  const std::pair<long double, long double> cases[] = {{2.5L, 5}, {3.5L, 7}, {3.4L, 6}, {3.6L, 7}};
  for (const auto& [start, first_key] : cases) {
    TMSTree tree;
    TMSTreeNode& a = tree.AddChild(nullptr, "a");
    TMSTreeNode& b = tree.AddChild(nullptr, "b");
    a.OrderKey = start;
    tree.RenumberKeys(&a);
    EXPECT_EQ(a.OrderKey, first_key) << static_cast<double>(start);
    // Renumbering runs on from the given node, and the next one gets a key larger by 1.
    EXPECT_EQ(b.OrderKey, first_key + 1);
  }
}

TEST(MultiSelectOrderKeys, ManyInsertionsAtOnePlaceStayStrictlyIncreasing) {
  struct Place {
    const char* what;
    std::size_t index;
    bool under_first;
  };
  for (const Place& place :
       {Place{"after the first node", 1, false}, Place{"before the first node", 0, false},
        Place{"as the first child of the first node", 0, true}}) {
    TMSTree tree;
    tree.AddChild(nullptr, "head");
    tree.AddChild(nullptr, "tail");
    // After the head with key 1, insertions get 1.5, 1.25, 1.125 and so on. A long double has too
    // few bits for 200 such halvings, so the keys stay distinct only if the tree renumbers on the
    // way.
    for (int i = 0; i < 200; ++i) {
      TMSTreeNode* parent = place.under_first ? tree.First() : nullptr;
      tree.Insert(parent, place.index, std::to_string(i));
    }
    // ExpectIncreasing fails inside its own body, so the trace is what names the place in the
    // output.
    SCOPED_TRACE(place.what);
    ExpectIncreasing(tree);
  }
}

TEST(MultiSelectOrderKeys, SortingRenumbers) {
  TMSTree tree;
  for (const char* name : {"c", "a", "b"}) tree.AddChild(nullptr, name);
  // At this point the first top node is still "c". Its children are added in reverse order to show
  // that sorting works below the top level and that they move with their parent.
  tree.AddChild(tree.TopNodes()[0].get(), "c2");
  tree.AddChild(tree.TopNodes()[0].get(), "c1");
  tree.Sort([](const TMSTreeNode& x, const TMSTreeNode& y) { return x.Text < y.Text; });
  std::vector<TMSTreeNode*> all;
  tree.GetAllNodes(all);
  Names names;
  for (const TMSTreeNode* node : all) names.push_back(node->Text);
  EXPECT_EQ(names, (Names{"a", "b", "c", "c1", "c2"}));
  // The nodes have changed places, so keys given in insertion order would no longer rise.
  ExpectIncreasing(tree);
}

}  // namespace
}  // namespace tesser
