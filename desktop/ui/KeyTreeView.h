#pragma once
// TKeyTreeView: the key tree of the key-choosing dialogs drawn from its model (desktop/KeyTree.h): group,
// owner and key nodes, every node expanded, the keys with the key image. The model must outlive what the
// view shows of it. Nothing here raises.
#include <QTreeWidget>
#include <functional>

#include "desktop/KeyTree.h"

namespace tesser {

class TKeyTreeView : public QTreeWidget {
 public:
  explicit TKeyTreeView(QWidget* parent = nullptr);

  // Told with the node that became current (a click or the keys); null when none is.
  std::function<void(const TKeyTreeNode* node)> OnNodeChosen;

  // Replaces the items with the tree's nodes.
  void ShowTree(const TKeyNodeTree& tree);
  const TKeyTreeNode* NodeOf(const QTreeWidgetItem* item) const;
  // The item showing the node with this text (depth first); null when none does.
  QTreeWidgetItem* FindItem(const std::string& text) const;

 private:
  void AddItems(QTreeWidgetItem* parent, const std::vector<std::unique_ptr<TKeyTreeNode>>& nodes);
};

// The picture of image kKeyLeafImage: a small key.
QIcon KeyLeafIcon();

}  // namespace tesser
