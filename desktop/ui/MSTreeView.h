#pragma once
// TMSTreeView: the desktop's tree control on the screen. It owns a TMSTree (desktop/MultiSelectTree.h)
// and shows it: presses and keys go to the tree, which decides the selection; the view mirrors the
// nodes' selected states into its selection model and puts its current item on the tree's caret without
// selecting it. Qt's own extended selection is not used: it keeps no order, and its range would take in
// the anchor. The view is read-only (no label editing); a double click does not expand.
//
// Delete and Backspace remove the selection: through OnRemoveKeys when set, else the view deletes the
// selected nodes itself. Nothing here raises except std::bad_alloc.
#include <QIcon>
#include <QTreeWidget>
#include <functional>
#include <unordered_map>

#include "desktop/MultiSelectTree.h"

namespace tesser {

class TMSTreeView : public QTreeWidget, private ITreeListener {
 public:
  explicit TMSTreeView(QWidget* parent = nullptr);
  ~TMSTreeView() override;
  TMSTreeView(const TMSTreeView&) = delete;
  TMSTreeView& operator=(const TMSTreeView&) = delete;

  TMSTree& Tree() { return tree_; }
  const TMSTree& Tree() const { return tree_; }
  void SetMultiSelect(bool on) { tree_.MultiSelect = on; }
  void SetRightClickSelect(bool on) { tree_.RightClickSelect = on; }

  // Gives every node an icon as it is inserted (nothing: no icon).
  std::function<QIcon(const TMSTreeNode&)> IconFor;
  // A left or right press that hit a node, after the tree has taken it.
  std::function<void(TMSTreeNode& node, Qt::MouseButton button)> OnNodeClick;
  std::function<void(TMSTreeNode& node)> OnNodeDoubleClick;
  std::function<void()> OnRemoveKeys;

  QTreeWidgetItem* ItemOf(const TMSTreeNode* node) const;
  TMSTreeNode* NodeOf(const QTreeWidgetItem* item) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void NodeInserted(TMSTreeNode& node) override;
  void NodeDeleting(TMSTreeNode& node) override;
  void ChildrenReordered(TMSTreeNode* parent) override;
  void StatesChanged() override;
  void Forget(const TMSTreeNode& node);
  void RemoveSelection();

  TMSTree tree_;
  std::unordered_map<const TMSTreeNode*, QTreeWidgetItem*> items_;
  bool mirroring_ = false;
};

}  // namespace tesser
