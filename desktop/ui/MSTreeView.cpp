#include "desktop/ui/MSTreeView.h"

#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tesser {

namespace {

constexpr int kNodeRole = Qt::UserRole + 1;

unsigned ShiftStateOf(Qt::KeyboardModifiers modifiers) {
  unsigned state = ssNone;
  if (modifiers & Qt::ShiftModifier) state |= ssShift;
  if (modifiers & Qt::ControlModifier) state |= ssCtrl;
  if (modifiers & Qt::AltModifier) state |= ssAlt;
  // A modifier the tree does not know still makes the state "not exactly Shift or Ctrl".
  if (modifiers & Qt::MetaModifier) state |= ssAlt;
  return state;
}

TTreeKey TreeKeyOf(int key) {
  switch (key) {
    case Qt::Key_Up:
      return TTreeKey::Up;
    case Qt::Key_Down:
      return TTreeKey::Down;
    case Qt::Key_Home:
      return TTreeKey::Home;
    case Qt::Key_End:
      return TTreeKey::End;
    case Qt::Key_Left:
      return TTreeKey::Left;
    case Qt::Key_Right:
      return TTreeKey::Right;
    default:
      return TTreeKey::Other;
  }
}

}  // namespace

TMSTreeView::TMSTreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::NoSelection);  // the tree decides; the view only shows
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setExpandsOnDoubleClick(false);
  setSortingEnabled(false);
  tree_.SetListener(this);
  // Ranges and arrow keys walk the rows as they stand on the screen.
  tree_.VisibleNeighbour = [this](const TMSTreeNode& node, bool forwards) {
    QTreeWidgetItem* item = ItemOf(&node);
    if (item == nullptr) return forwards ? TMSTree::NextVisible(node) : TMSTree::PrevVisible(node);
    return NodeOf(forwards ? itemBelow(item) : itemAbove(item));
  };
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (TMSTreeNode* node = NodeOf(item); node != nullptr && !mirroring_) tree_.SetExpanded(*node, true);
  });
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    if (TMSTreeNode* node = NodeOf(item); node != nullptr && !mirroring_) tree_.SetExpanded(*node, false);
  });
}

TMSTreeView::~TMSTreeView() {
  tree_.SetListener(nullptr);
  tree_.OnChange = nullptr;
  tree_.VisibleNeighbour = nullptr;
}

QTreeWidgetItem* TMSTreeView::ItemOf(const TMSTreeNode* node) const {
  const auto found = items_.find(node);
  return found == items_.end() ? nullptr : found->second;
}

TMSTreeNode* TMSTreeView::NodeOf(const QTreeWidgetItem* item) const {
  if (item == nullptr) return nullptr;
  auto* node = reinterpret_cast<TMSTreeNode*>(item->data(0, kNodeRole).value<quintptr>());
  return items_.contains(node) ? node : nullptr;
}

void TMSTreeView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const QPoint at = event->position().toPoint();
  QTreeWidgetItem* item = itemAt(at);
  TMSTreeNode* node = NodeOf(item);
  if (node == nullptr) return;
  // A press left of the text is on the branch sign: it opens or closes the branch only.
  if (at.x() < visualItemRect(item).left()) {
    if (!node->Children().empty()) tree_.SetExpanded(*node, !node->Expanded);
    return;
  }
  if (event->button() == Qt::LeftButton) {
    tree_.LeftPress(node, ShiftStateOf(event->modifiers()));
  } else if (event->button() == Qt::RightButton) {
    tree_.RightPress(node);
  } else {
    return;
  }
  // The press may have deleted nodes through the change event; look the node up again.
  if (OnNodeClick && ItemOf(node) != nullptr) OnNodeClick(*node, event->button());
}

void TMSTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click is a press as well.
  mousePressEvent(event);
  TMSTreeNode* node = NodeOf(itemAt(event->position().toPoint()));
  if (node == nullptr || event->button() != Qt::LeftButton) return;
  if (OnNodeDoubleClick) OnNodeDoubleClick(*node);
}

void TMSTreeView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
    RemoveSelection();
    return;
  }
  const TTreeKey key = TreeKeyOf(event->key());
  if (key == TTreeKey::Other) {
    QWidget::keyPressEvent(event);  // passed on to the window; no search by typing
    return;
  }
  tree_.KeyPress(key, ShiftStateOf(event->modifiers()));
}

void TMSTreeView::RemoveSelection() {
  if (OnRemoveKeys) {
    OnRemoveKeys();
    return;
  }
  // From the last selected to the first; a node may already have gone with its parent.
  std::vector<TMSTreeNode*> selected = tree_.SelectionList();
  for (auto at = selected.rbegin(); at != selected.rend(); ++at)
    if (ItemOf(*at) != nullptr) tree_.Delete(**at);
}

void TMSTreeView::NodeInserted(TMSTreeNode& node) {
  auto item = std::make_unique<QTreeWidgetItem>(QStringList{QString::fromStdString(node.Text)});
  item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
  if (IconFor) item->setIcon(0, IconFor(node));
  items_[&node] = item.get();
  const int index = static_cast<int>(node.Index());
  if (QTreeWidgetItem* parent = ItemOf(node.Parent()))
    parent->insertChild(index, item.release());
  else
    insertTopLevelItem(index, item.release());
}

void TMSTreeView::Forget(const TMSTreeNode& node) {
  items_.erase(&node);
  for (const auto& child : node.Children()) Forget(*child);
}

void TMSTreeView::NodeDeleting(TMSTreeNode& node) {
  QTreeWidgetItem* item = ItemOf(&node);
  Forget(node);
  delete item;  // Qt's ownership: the item leaves its parent and takes its children along
}

void TMSTreeView::ChildrenReordered(TMSTreeNode* parent) {
  const auto& children = parent != nullptr ? parent->Children() : tree_.TopNodes();
  QTreeWidgetItem* parent_item = ItemOf(parent);
  QList<QTreeWidgetItem*> ordered;
  for (const auto& child : children) ordered.append(ItemOf(child.get()));
  if (parent_item != nullptr) {
    parent_item->takeChildren();
    parent_item->addChildren(ordered);
  } else {
    while (topLevelItemCount() > 0) takeTopLevelItem(0);
    addTopLevelItems(ordered);
  }
}

void TMSTreeView::StatesChanged() {
  mirroring_ = true;
  QItemSelection selection;
  for (const auto& [node, item] : items_) {
    if (item->isExpanded() != node->Expanded) item->setExpanded(node->Expanded);
    if (node->Selected) {
      const QModelIndex index = indexFromItem(item);
      selection.select(index, index);
    }
  }
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  QTreeWidgetItem* caret = ItemOf(tree_.Caret());
  selectionModel()->setCurrentIndex(caret != nullptr ? indexFromItem(caret) : QModelIndex(),
                                    QItemSelectionModel::NoUpdate);
  if (caret != nullptr) scrollToItem(caret);
  mirroring_ = false;
}

}  // namespace tesser
