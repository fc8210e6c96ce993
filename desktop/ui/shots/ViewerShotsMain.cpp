// Pictures of the file viewer's tree: every kind of node with its icon, a collapsed and an open branch,
// and a selection of several nodes made by clicks with Ctrl and Shift. ./tm shots
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "desktop/ViewerItem.h"
#include "desktop/ui/MSTreeView.h"
#include "desktop/ui/ViewerIcons.h"
#include "engine/ui/Shots.h"

namespace tesser {
namespace {

std::vector<TShot> RenderViewerShots(const std::string& folder) {
  TShooter shooter(folder);
  std::vector<std::unique_ptr<TViewerItem>> items;
  TMSTreeView view;
  view.SetMultiSelect(true);
  view.IconFor = [](const TMSTreeNode& node) {
    return ViewerNodeIcon(node.Data->Kind, node.Data->FullPath, node.Data->Name);
  };
  TMSTree& tree = view.Tree();
  const auto add = [&](TMSTreeNode* parent, TViewerItemKind kind, const std::string& path) {
    auto item = std::make_unique<TViewerItem>();
    item->Kind = kind;
    item->FullPath = path;
    item->Name = path.substr(path.find_last_of('/') + 1);
    items.push_back(std::move(item));
    return &tree.AddChild(parent, items.back()->Name, items.back().get());
  };
  TMSTreeNode* site = add(nullptr, vkFTPSite, "ftp.example.org/alice");
  add(site, vkFTPFolder, "/pub");
  add(site, vkFTPFile, "/readme.txt");
  TMSTreeNode* docs = add(nullptr, vkFolder, "/home/alice/Documents");
  add(docs, vkFile, "/home/alice/Documents/letter.odt");
  add(docs, vkFile, "/home/alice/Documents/photo.jpg");
  TMSTreeNode* twf = add(nullptr, vkEncryptedArchive, "/home/alice/encrypted1.twf");
  add(twf, vkEncryptedEntry, "reports/q1.pdf");
  add(twf, vkEncryptedEntry, "reports/q1.pdf.twx");
  TMSTreeNode* zip = add(nullptr, vkZip, "/home/alice/archive1.zip");
  add(zip, vkZipEntry, "src/main.c");
  add(nullptr, vkArj, "/home/alice/old.arj");
  add(nullptr, vkCab, "/home/alice/setup.cab");
  add(nullptr, vkFile, "/home/alice/notes.txt");
  tree.SetExpanded(*twf, true);
  tree.SetExpanded(*docs, true);
  view.resize(340, 300);
  shooter.Shoot(view, "viewer_kinds");

  // A click, a Ctrl click and a Shift click: the range stops before the node clicked first.
  tree.LeftPress(docs->Children()[0].get(), ssNone);
  tree.LeftPress(zip, ssCtrl);
  tree.LeftPress(twf->Children()[1].get(), ssShift);
  shooter.Shoot(view, "viewer_selection");
  return shooter.Take();
}

}  // namespace
}  // namespace tesser

int main(int argc, char** argv) {
  return tesser::RunShotsProgram(argc, argv, "tm_viewer_shots", tesser::RenderViewerShots);
}
