#pragma once
// The key tree of both FTP dialogs in its view: "My Keys" and "Recipients" with their keys (see
// LoadFTPKeyTree), every node expanded, the first key made current. Nothing here raises.
#include <string>

#include "desktop/KeyTree.h"
#include "desktop/ui/KeyTreeView.h"

namespace tesser {

class TDesktopFileSet;

// Loads the tree into the model and the view; returns the first key's display line ("" for none).
std::string ShowFTPKeyTree(TDesktopFileSet& files, TKeyNodeTree& model, TKeyTreeView& view);

// The display line of a chosen node: a node under a root; "" for a root or none.
std::string FTPKeyOfNode(const TKeyTreeNode* node);

}  // namespace tesser
