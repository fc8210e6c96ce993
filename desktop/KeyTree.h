#pragma once
// The key tree of the key-choosing dialogs, without a window: key display lines (owner + "/" + key ID +
// ":" + group) under their owner, under their group. Nodes are found again by their text among their
// siblings, so a group, an owner under a group, and a line under an owner each occur once. Views draw a
// tree of these nodes; the leaves (image kKeyLeafImage) are the keys. Nothing here raises but
// std::bad_alloc.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

class TDesktopFileSet;

inline constexpr int kKeyLeafImage = 1;
inline constexpr int kNoImage = -1;

struct TKeyTreeNode {
  std::string Text;
  int ImageIndex = kNoImage;
  TKeyTreeNode* Parent = nullptr;
  std::vector<std::unique_ptr<TKeyTreeNode>> Children;

  // A chosen key: a node under another with nothing below it.
  bool IsLeaf() const { return Parent != nullptr && Children.empty(); }
};

class TKeyNodeTree {
 public:
  // The nodes under parent, or the top level when parent is null.
  std::vector<std::unique_ptr<TKeyTreeNode>>& ChildrenOf(TKeyTreeNode* parent) {
    return parent ? parent->Children : roots_;
  }
  const std::vector<std::unique_ptr<TKeyTreeNode>>& Roots() const { return roots_; }
  // The child of parent (or the top-level node) with exactly this text; null when there is none.
  TKeyTreeNode* Find(TKeyTreeNode* parent, std::string_view text);
  // A new last child of parent (or the top level).
  TKeyTreeNode& Add(TKeyTreeNode* parent, std::string text, int image = kNoImage);
  void Clear() { roots_.clear(); }
  bool Empty() const { return roots_.empty(); }

 private:
  std::vector<std::unique_ptr<TKeyTreeNode>> roots_;
};

// The group node with this text among parent's children (the top level for null), added when missing,
// with an owner child of this text, added when missing. Returns the group node.
TKeyTreeNode& FindOrAddGroupNode(TKeyNodeTree& tree, TKeyTreeNode* parent, std::string_view group,
                                 std::string_view owner);

// The owner node under the group node and the line under the owner, each added when missing; the line
// gets kKeyLeafImage. Returns the line's node.
TKeyTreeNode& FindOrAddChildNode(TKeyNodeTree& tree, TKeyTreeNode& group_node, std::string_view owner,
                                 std::string_view line);

// Each display line under its group and owner below parent (the top level for null). Returns the first
// line's node, null for no lines.
TKeyTreeNode* FillKeyTree(TKeyNodeTree& tree, const std::vector<std::string>& lines,
                          TKeyTreeNode* parent = nullptr);

// The types a key tree offers, in the order it lists them: QOR, PGP and SMM. DSA keys only sign, and
// FTP records are accounts, not keys.
inline constexpr int kKeyTreeTypes[] = {1, 4, 8};

// Clears the tree and fills it with the display lines of the own-key tables (own_keys) or the recipient
// tables, type by type in the order of kKeyTreeTypes. Returns the lines in that order.
std::vector<std::string> LoadKeyTree(TDesktopFileSet& file_set, bool own_keys, TKeyNodeTree& tree);

}  // namespace tesser
