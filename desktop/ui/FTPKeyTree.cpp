/*
 * Loads the FTP keys into model and view, and treats a node without a parent as a heading rather
 * than a key.
 */
#include "desktop/ui/FTPKeyTree.h"

#include "desktop/FtpForms.h"

namespace tesser {

std::string ShowFTPKeyTree(TDesktopFileSet& files, TKeyNodeTree& model, TKeyTreeView& view) {
  const TKeyTreeNode* first = LoadFTPKeyTree(files, model);
  view.ShowTree(model);
  if (!first) return "";
  // Keeps OnNodeChosen silent; callers learn the first key from the return value.
  const QSignalBlocker quiet(&view);
  view.setCurrentItem(view.FindItem(first->Text));
  return first->Text;
}

std::string FTPKeyOfNode(const TKeyTreeNode* node) {
  return node && node->Parent ? node->Text : std::string();
}

}  // namespace tesser
