/*
 * Builds the tree of groups, owners and key lines by looking for a node's text among its siblings
 * before adding one. LoadKeyTree fetches the lines type by type, and FillKeyTree takes group and
 * owner from each to place it. The tree owns its nodes, so pointers handed out last until it is
 * cleared or destroyed.
 */
#include "desktop/KeyTree.h"

#include "desktop/DesktopFileSet.h"
#include "engine/KeyTables.h"

namespace tesser {

TKeyTreeNode* TKeyNodeTree::Find(TKeyTreeNode* parent, std::string_view text) {
  for (const auto& child : ChildrenOf(parent))
    if (child->Text == text) return child.get();
  return nullptr;
}

TKeyTreeNode& TKeyNodeTree::Add(TKeyTreeNode* parent, std::string text, int image) {
  auto node = std::make_unique<TKeyTreeNode>();
  node->Text = std::move(text);
  node->ImageIndex = image;
  node->Parent = parent;
  // Each node has its own allocation, so growing the vector leaves references to earlier nodes
  // valid.
  return *ChildrenOf(parent).emplace_back(std::move(node));
}

namespace {

// The image counts only for a new node; one that is found keeps its own.
TKeyTreeNode& FindOrAdd(TKeyNodeTree& tree, TKeyTreeNode* parent, std::string_view text,
                        int image = kNoImage) {
  if (TKeyTreeNode* found = tree.Find(parent, text)) return *found;
  return tree.Add(parent, std::string(text), image);
}

}  // namespace

TKeyTreeNode& FindOrAddGroupNode(TKeyNodeTree& tree, TKeyTreeNode* parent, std::string_view group,
                                 std::string_view owner) {
  TKeyTreeNode& group_node = FindOrAdd(tree, parent, group);
  FindOrAdd(tree, &group_node, owner);
  return group_node;
}

TKeyTreeNode& FindOrAddChildNode(TKeyNodeTree& tree, TKeyTreeNode& group_node, std::string_view owner,
                                 std::string_view line) {
  TKeyTreeNode& owner_node = FindOrAdd(tree, &group_node, owner);
  TKeyTreeNode& line_node = FindOrAdd(tree, &owner_node, line, kKeyLeafImage);
  return line_node;
}

TKeyTreeNode* FillKeyTree(TKeyNodeTree& tree, const std::vector<std::string>& lines, TKeyTreeNode* parent) {
  TKeyTreeNode* first = nullptr;
  for (const std::string& line : lines) {
    // "Ann/K1:Sales" goes under Sales, then Ann, as the whole line; a repeated line finds its
    // earlier node.
    const std::string owner = OwnerOfDisplayName(line);
    TKeyTreeNode& group_node = FindOrAddGroupNode(tree, parent, GroupOfDisplayName(line), owner);
    TKeyTreeNode& line_node = FindOrAddChildNode(tree, group_node, owner, line);
    if (!first) first = &line_node;
  }
  return first;
}

std::vector<std::string> LoadKeyTree(TDesktopFileSet& file_set, bool own_keys, TKeyNodeTree& tree) {
  tree.Clear();
  std::vector<std::string> lines;
  for (const int type : kKeyTreeTypes) {
    std::vector<std::string> of_type;
    // 1 asks for the own-key tables, 2 for the recipient tables.
    file_set.ListKeysByType(type, of_type, own_keys ? 1 : 2);
    lines.insert(lines.end(), of_type.begin(), of_type.end());
  }
  FillKeyTree(tree, lines);
  return lines;
}

}  // namespace tesser
