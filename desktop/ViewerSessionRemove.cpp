// Taking nodes out of the file viewer and freeing their items.
#include <algorithm>
#include <unordered_set>

#include "desktop/FtpClient.h"
#include "desktop/ViewerSession.h"
#include "desktop/Wiper.h"

namespace tesser {

namespace {

// An FTP site's client logs out when its item goes.
void QuitClient(TViewerItem& item) {
  if (item.FTPClient == nullptr) return;
  item.FTPClient->Quit();
  item.FTPClient.reset();
}

}  // namespace

void TViewerSession::RemoveFromViewer(bool all) {
  if (all) {
    tree_.Clear();
    FreeViewerItems(TViewerList::Containers);
    FreeViewerItems(TViewerList::Files);
    host_.SetStatusPanel1("");
  } else {
    RemoveNodes(std::vector<TMSTreeNode*>(tree_.SelectionList().begin(),
                                          tree_.SelectionList().begin() + tree_.SelectionCount()));
    return;
  }
  tree_.SelectionList().clear();
  tree_.MoveCaret(nullptr);
  UpdateActions(0);
}

void TViewerSession::RemoveNodes(const std::vector<TMSTreeNode*>& nodes) {
  // A node deleted with its parent is never touched again, also when it was listed itself.
  std::vector<TMSTreeNode*> all_nodes;
  tree_.GetAllNodes(all_nodes);
  std::unordered_set<const TMSTreeNode*> live(all_nodes.begin(), all_nodes.end());
  for (auto at = nodes.rbegin(); at != nodes.rend(); ++at) {
    TMSTreeNode* node = *at;
    if (!live.contains(node)) continue;
    FreeViewerNode(*node);
    live.erase(node);
    for (TMSTreeNode* below = TMSTree::Next(*node); below != nullptr && below->IsDescendantOf(*node);
         below = TMSTree::Next(*below))
      live.erase(below);
    tree_.Delete(*node);
  }
  if (tree_.Empty()) {
    FreeViewerItems(TViewerList::Containers);
    FreeViewerItems(TViewerList::Files);
  }
  tree_.SelectionList().clear();
  tree_.MoveCaret(nullptr);
  UpdateActions(0);
}

void TViewerSession::CloseFTPSite() {
  TMSTreeNode* site = tree_.Caret();
  if (site == nullptr || site->Data == nullptr || site->Data->Kind != vkFTPSite) return;
  RemoveNodes({site});
}

void TViewerSession::FreeViewerItems(TViewerList list) {
  auto& items = list == TViewerList::Containers ? lists_.Containers : lists_.Files;
  std::unordered_set<const TViewerItem*> going;
  for (const auto& item : items) {
    going.insert(item.get());
    if (item->Kind == vkEncryptedArchive && !item->DecryptedCopy.empty())
      ShredFiles({item->DecryptedCopy}, context_.ShredTimes);
    QuitClient(*item);
  }
  // Nodes still in the tree no longer point at them.
  std::vector<TMSTreeNode*> nodes;
  tree_.GetAllNodes(nodes);
  for (TMSTreeNode* node : nodes)
    if (going.contains(node->Data)) node->Data = nullptr;
  items.clear();
}

void TViewerSession::FreeViewerNode(TMSTreeNode& node) {
  // Every child's item goes too (also below FTP sites and folders), so no item outlives its node.
  for (const auto& child : node.Children()) FreeViewerNode(*child);
  TViewerItem* item = node.Data;
  if (item == nullptr) return;
  if (item->Kind == vkEncryptedArchive && !item->DecryptedCopy.empty()) ShredFiles({item->DecryptedCopy}, 1);
  QuitClient(*item);
  node.Data = nullptr;
  DeleteItem(*item);
}

void TViewerSession::DeleteItem(const TViewerItem& item) {
  for (auto* items : {&lists_.Containers, &lists_.Files}) {
    const auto found = std::find_if(items->begin(), items->end(),
                                    [&item](const auto& owned) { return owned.get() == &item; });
    if (found != items->end()) {
      items->erase(found);
      return;
    }
  }
}

}  // namespace tesser
