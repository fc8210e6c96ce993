/*
 * Sends simulated mouse clicks and key presses to a real, shown TMSTreeView and checks that the
 * widget and the node tree behind it stay in step. ShownView ties a view to a small sample tree,
 * and two helpers turn the shared, toolkit-neutral click cases into Qt keys and modifiers. Each
 * result is read from both sides: the selection list kept by the tree, and the highlight and
 * current item shown by Qt. The later tests cover removal by key, right clicks, and changes of
 * expansion, order and content that start in the tree or in the view.
 */
#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>

#include "desktop/testing/MultiSelectCases.h"
#include "desktop/ui/MSTreeView.h"
#include "engine/ui/testing/QtTestApplication.h"

namespace tesser {
namespace {

using testing::Names;

// The argument is a set of bits, so ssShift | ssCtrl gives both Qt modifiers; bits other than
// these three are dropped.
Qt::KeyboardModifiers ModifiersOf(unsigned shift) {
  Qt::KeyboardModifiers modifiers;
  if (shift & ssShift) modifiers |= Qt::ShiftModifier;
  if (shift & ssCtrl) modifiers |= Qt::ControlModifier;
  if (shift & ssAlt) modifiers |= Qt::AltModifier;
  return modifiers;
}

// Other leaves the switch and becomes F5, a key that does not navigate. With no default label, a
// key added to the enum would also come out as F5 until it gets a case of its own.
Qt::Key QtKeyOf(TTreeKey key) {
  switch (key) {
    case TTreeKey::Up:
      return Qt::Key_Up;
    case TTreeKey::Down:
      return Qt::Key_Down;
    case TTreeKey::Home:
      return Qt::Key_Home;
    case TTreeKey::End:
      return Qt::Key_End;
    case TTreeKey::Left:
      return Qt::Key_Left;
    case TTreeKey::Right:
      return Qt::Key_Right;
    case TTreeKey::Other:
      break;
  }
  return Qt::Key_F5;
}

// A shown view holding the small tree, multi-select and right-click select on.
struct ShownView {
  // The view has to be shown and large enough for the tree, because the clicks aim at the laid-out
  // rectangles of its items.
  ShownView() {
    view.SetMultiSelect(true);
    view.SetRightClickSelect(true);
    view.resize(300, 400);
    view.show();
  }
  // In viewport coordinates, and only useful for a node whose parents are expanded, as a hidden
  // item has no rectangle.
  QPoint Centre(const std::string& name) { return view.visualItemRect(view.ItemOf(small.N(name))).center(); }
  void Click(const std::string& name, Qt::KeyboardModifiers modifiers = {},
             Qt::MouseButton button = Qt::LeftButton) {
    // Far enough apart in time that no two clicks make a double click.
    QTest::mouseClick(view.viewport(), button, modifiers, Centre(name), 300);
  }
  // The names the view shows highlighted, and the name of its current item.
  Names Shown() {
    Names names;
    for (const QModelIndex& index : view.selectionModel()->selectedIndexes())
      names.push_back(view.itemFromIndex(index)->text(0).toStdString());
    // Qt promises no order for the selected indexes, so names are sorted here and callers sort
    // what they expect.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Current() {
    QTreeWidgetItem* item = view.currentItem();
    return item != nullptr ? item->text(0).toStdString() : "";
  }

  // Declared before small, whose initialiser takes this view's tree; small is therefore destroyed
  // first.
  TMSTreeView view;
  testing::SmallTree small{view.Tree()};
};

TEST(MSTreeView, MouseAndKeysGiveTheModelsLists) {
  for (const testing::ClickCase& c : testing::ClickCases()) {
    ShownView shown;
    for (const testing::Step& step : c.steps) {
      // A step with a node is a click on it; one without is a key press.
      if (step.node != nullptr)
        shown.Click(step.node, ModifiersOf(step.shift));
      else
        QTest::keyClick(&shown.view, QtKeyOf(step.key), ModifiersOf(step.shift));
    }
    // The tree's own list is compared in its order, the highlighted names only as a sorted set.
    EXPECT_EQ(shown.small.Selection(), c.selection) << c.what;
    Names sorted = c.selection;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shown.Shown(), sorted) << c.what;
    EXPECT_EQ(shown.Current(), c.caret) << c.what;
  }
}

TEST(MSTreeView, DeleteAndBackspaceRemoveTheSelection) {
  ShownView shown;
  shown.Click("A1");
  shown.Click("C", Qt::ControlModifier);
  QTest::keyClick(&shown.view, Qt::Key_Delete);
  // C went with its child; the caret moved to D without selecting it.
  EXPECT_EQ(shown.view.topLevelItemCount(), 3);
  EXPECT_EQ(shown.view.topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(shown.small.tree_.SelectionCount(), 0);
  EXPECT_EQ(shown.Current(), "D");
  EXPECT_TRUE(shown.Shown().empty());

  shown.Click("A2");
  // The range runs from A2 to B, and B's children go with it, so only A and D remain.
  shown.Click("B", Qt::ShiftModifier);
  QTest::keyClick(&shown.view, Qt::Key_Backspace);
  std::vector<TMSTreeNode*> all;
  shown.small.tree_.GetAllNodes(all);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->Text, "A");
  EXPECT_EQ(all[1]->Text, "D");
  EXPECT_EQ(shown.view.topLevelItemCount(), 2);

  // With a handler the owner removes.
  int removals = 0;
  // Once set, the view only reports the key: D is still there afterwards, and the top-level count
  // stays at 2.
  shown.view.OnRemoveKeys = [&removals] { ++removals; };
  shown.Click("D");
  QTest::keyClick(&shown.view, Qt::Key_Delete);
  EXPECT_EQ(removals, 1);
  EXPECT_EQ(shown.view.topLevelItemCount(), 2);
}

TEST(MSTreeView, RightClickSelectsOnlyWhenAsked) {
  ShownView shown;
  std::vector<std::pair<std::string, Qt::MouseButton>> clicks;
  shown.view.OnNodeClick = [&clicks](TMSTreeNode& node, Qt::MouseButton button) {
    clicks.emplace_back(node.Text, button);
  };
  shown.Click("A1");
  shown.Click("C", Qt::ControlModifier);
  shown.Click("D", {}, Qt::RightButton);  // the earlier Ctrl does not make it toggle
  EXPECT_EQ(shown.small.Selection(), Names{"D"});
  // With the option off, a right click on A2 is still reported as the fourth click, but selection
  // and caret stay on D.
  shown.view.SetRightClickSelect(false);
  shown.Click("A2", {}, Qt::RightButton);
  EXPECT_EQ(shown.small.Selection(), Names{"D"});
  EXPECT_EQ(shown.Current(), "D");
  ASSERT_EQ(clicks.size(), 4u);
  EXPECT_EQ(clicks[2], std::make_pair(std::string("D"), Qt::RightButton));
}

TEST(MSTreeView, ExpansionAndOrderFollowTheTree) {
  ShownView shown;
  // This pointer is used again after the sort, which therefore has to move the existing items
  // rather than build new ones.
  QTreeWidgetItem* b = shown.view.ItemOf(shown.small.N("B"));
  EXPECT_FALSE(b->isExpanded());
  shown.small.tree_.SetExpanded(*shown.small.N("B"), true);
  EXPECT_TRUE(b->isExpanded());
  shown.view.collapseItem(shown.view.ItemOf(shown.small.N("A")));
  EXPECT_FALSE(shown.small.N("A")->Expanded);

  // The descending order applies at each level, so B2 comes to stand before its sibling.
  shown.small.tree_.Sort([](const TMSTreeNode& x, const TMSTreeNode& y) { return x.Text > y.Text; });
  Names order;
  for (int i = 0; i < shown.view.topLevelItemCount(); ++i)
    order.push_back(shown.view.topLevelItem(i)->text(0).toStdString());
  EXPECT_EQ(order, (Names{"D", "C", "B", "A"}));
  EXPECT_EQ(shown.view.ItemOf(shown.small.N("B"))->child(0)->text(0), "B2");
  EXPECT_TRUE(b->isExpanded());

  // A node added later appears in its place, with its icon.
  shown.view.IconFor = [](const TMSTreeNode&) { return QIcon(QPixmap(16, 16)); };
  TMSTreeNode& added = shown.small.tree_.Insert(shown.small.N("C"), 0, "C0");
  QTreeWidgetItem* item = shown.view.ItemOf(&added);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->parent(), shown.view.ItemOf(shown.small.N("C")));
  EXPECT_EQ(item->parent()->indexOfChild(item), 0);
  EXPECT_FALSE(item->icon(0).isNull());
  // The mapping has to hold in both directions for a node inserted after the view was filled.
  EXPECT_EQ(shown.view.NodeOf(item), &added);
}

}  // namespace
}  // namespace tesser
