#pragma once
// FTP sites in a file viewer for tests: the account bed with a viewer session over its own tree, a
// scripted host, and the texts of a node's children.
#include <memory>
#include <string>
#include <vector>

#include "desktop/FtpBrowse.h"
#include "desktop/testing/ScriptedViewerHost.h"
#include "desktop/tests/FtpBed.h"

namespace tesser::testing {

class FtpViewerBed : public FtpBed {
 protected:
  void SetUp() override {
    FtpBed::SetUp();
    viewer = std::make_unique<TViewerSession>(tree, *files, host, holds,
                                              TViewerContext{work.Path().string() + "/", true, 1});
  }
  void TearDown() override { viewer.reset(); }

  // "text kind full-path" of each child, in tree order.
  static std::vector<std::string> Children(const TMSTreeNode& node) {
    std::vector<std::string> texts;
    for (const auto& child : node.Children())
      texts.push_back(child->Text + " " + std::to_string(child->Data->Kind) + " " + child->Data->FullPath);
    return texts;
  }
  // The child of node shown as text.
  static TMSTreeNode& Child(const TMSTreeNode& node, const std::string& text) {
    for (const auto& child : node.Children())
      if (child->Text == text) return *child;
    ADD_FAILURE() << "no child " << text;
    return *node.Children().front();
  }

  TMSTree tree;
  ScriptedViewerHost host;
  TWorkFolderHolds holds;
  std::unique_ptr<TViewerSession> viewer;
};

}  // namespace tesser::testing
