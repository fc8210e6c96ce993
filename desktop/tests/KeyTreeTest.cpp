/*
 * Checks the tree of keys built from display lines of the form owner/id:group. FillKeyTree puts
 * each line under a group node and an owner node, using FindOrAddGroupNode and FindOrAddChildNode
 * style lookups so that existing nodes are reused. LoadKeyTree sits on top: it collects lines from
 * a desktop's own or recipient key table, in order of key type, and replaces the tree's content
 * with them. Trees are compared as indented text through Dump.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/KeyTree.h"
#include "desktop/tests/ArchiveBed.h"
#include "engine/KeyBlock.h"

namespace tesser {
namespace {

// The tree as indented lines, each with its image.
void Dump(const std::vector<std::unique_ptr<TKeyTreeNode>>& nodes, int depth, std::string& out) {
  for (const auto& node : nodes) {
    // Two spaces per level, so a leaf at depth 2 starts after four. The image number tells levels
    // apart in the expected texts: -1 for groups and owners, 1 for keys.
    out += std::string(depth * 2, ' ') + node->Text + " [" + std::to_string(node->ImageIndex) + "]\n";
    Dump(node->Children, depth + 1, out);
  }
}
std::string Dump(const TKeyNodeTree& tree) {
  std::string out;
  Dump(tree.Roots(), 0, out);
  return out;
}

// Nodes appear in the order their text is first met, not sorted. A repeated line adds no second
// leaf, and an owner node is looked up within its group, so the same owner may stand under two
// groups.
TEST(KeyTreeTest, LinesBecomeGroupOwnerAndLeafEachGroupAndOwnerOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string tree;
  };
  for (const Case& c : {
           Case{"none", {}, ""},
           Case{"owners share a group, an owner two keys, a line twice",
                {"ann@x/AAAA1111:Staff", "bob@x/BBBB2222:Staff", "ann@x/CCCC3333:Staff", "cy/DDDD4444:Board",
                 "ann@x/AAAA1111:Staff"},
                "Staff [-1]\n"
                "  ann@x [-1]\n"
                "    ann@x/AAAA1111:Staff [1]\n"
                "    ann@x/CCCC3333:Staff [1]\n"
                "  bob@x [-1]\n"
                "    bob@x/BBBB2222:Staff [1]\n"
                "Board [-1]\n"
                "  cy [-1]\n"
                "    cy/DDDD4444:Board [1]\n"},
           // One owner in two groups has a node in each; a line without a group goes under "UNKNOWN";
           // texts compare exactly.
           Case{"owner in two groups",
                {"ann/AAAA1111:Staff", "ann/BBBB2222:Board", "dee/EEEE5555", "Ann/FFFF6666:Staff"},
                "Staff [-1]\n"
                "  ann [-1]\n"
                "    ann/AAAA1111:Staff [1]\n"
                "  Ann [-1]\n"
                "    Ann/FFFF6666:Staff [1]\n"
                "Board [-1]\n"
                "  ann [-1]\n"
                "    ann/BBBB2222:Board [1]\n"
                "UNKNOWN [-1]\n"
                "  dee [-1]\n"
                "    dee/EEEE5555 [1]\n"},
       }) {
    TKeyNodeTree tree;
    // The result is the leaf of the first line, or null when there are no lines.
    TKeyTreeNode* first = FillKeyTree(tree, c.lines);
    EXPECT_EQ(Dump(tree), c.tree) << c.name;
    if (c.lines.empty()) {
      EXPECT_EQ(first, nullptr) << c.name;
    } else {
      // An assertion and not an expectation, because the checks below follow the pointer and its
      // parents.
      ASSERT_NE(first, nullptr) << c.name;
      EXPECT_EQ(first->Text, c.lines.front()) << c.name;
      EXPECT_TRUE(first->IsLeaf()) << c.name;
      EXPECT_FALSE(first->Parent->IsLeaf()) << c.name;
      EXPECT_FALSE(first->Parent->Parent->IsLeaf()) << c.name;
    }
  }
}

TEST(KeyTreeTest, FillsBelowAGivenParentAndAddsToWhatIsThere) {
  TKeyNodeTree tree;
  TKeyTreeNode& root = tree.Add(nullptr, "Accounts");
  FillKeyTree(tree, {"ann/AAAA1111:Staff"}, &root);
  // Staff and ann exist already, so this call adds just bob and his key. The returned leaf is the
  // one for the first line passed in this call, not the first in the tree.
  TKeyTreeNode* second = FillKeyTree(tree, {"bob/BBBB2222:Staff", "ann/AAAA1111:Staff"}, &root);
  EXPECT_EQ(Dump(tree),
            "Accounts [-1]\n"
            "  Staff [-1]\n"
            "    ann [-1]\n"
            "      ann/AAAA1111:Staff [1]\n"
            "    bob [-1]\n"
            "      bob/BBBB2222:Staff [1]\n");
  ASSERT_NE(second, nullptr);
  // Leaf, owner, group, then the given parent: three steps up.
  EXPECT_EQ(second->Parent->Parent->Parent, &root);

  // The group finder alone makes sure of the owner, once.
  TKeyTreeNode& group = FindOrAddGroupNode(tree, &root, "Board", "cy");
  // Addresses are compared, since an equal text could also belong to a second node.
  EXPECT_EQ(&FindOrAddGroupNode(tree, &root, "Board", "cy"), &group);
  ASSERT_EQ(group.Children.size(), 1u);
  EXPECT_EQ(group.Children[0]->Text, "cy");
  // The leaf is found again too, and the owner cy made by the group finder is reused, which keeps
  // the group at one child.
  EXPECT_EQ(&FindOrAddChildNode(tree, group, "cy", "cy/CCCC3333:Board"),
            &FindOrAddChildNode(tree, group, "cy", "cy/CCCC3333:Board"));
  EXPECT_EQ(group.Children.size(), 1u);
}

class KeyTreeLoadTest : public testing::ArchiveBed {};

// The chosen table is the flag passed to LoadKeyTree: true reads the own keys, false the
// recipients. Types come out as QOR, PGP, SMM whatever their order in the file, and other record
// types are left out.
TEST_F(KeyTreeLoadTest, OffersQorThenPgpThenSmmFromTheChosenTablesOnly) {
  auto alice = Desktop("Alice");
  const auto place = [](const std::string& file, const std::string& id, const std::string& type,
                        const std::string& owner) {
    // The record's type is given apart from its id, so each line below sets both to match.
    PlaceKey(file, NewRecord(id, type, owner, owner, 0), "secret", {});
  };
  // Stored out of type order, with a DSA key and an FTP account record that must stay out.
  place(alice->MyKeysFile, "SMM00001", "SMM", "smm@own");
  place(alice->MyKeysFile, "DSA00001", "DSA", "dsa@own");
  place(alice->MyKeysFile, "PGP00001", "PGP", "pgp@own");
  place(alice->MyKeysFile, "FTP00001", "FTP", "ftp@own");
  place(alice->MyKeysFile, "QOR00001", "QOR", "qor@own");
  place(alice->RecipientsFile, "PGP00002", "PGP", "pgp@them");
  place(alice->RecipientsFile, "QOR00002", "QOR", "qor@them");

  TDesktopFileSet set(*alice);
  TKeyNodeTree tree;
  // A node from before the load must be gone afterwards; unlike FillKeyTree, loading does not add
  // to what is there.
  tree.Add(nullptr, "left over");
  const std::string group = ":" + KeyGroupOfClass(1);
  EXPECT_EQ(LoadKeyTree(set, true, tree),
            (std::vector<std::string>{"qor@own/QOR00001" + group, "pgp@own/PGP00001" + group,
                                      "smm@own/SMM00001" + group}));
  // The three keys share one group, hence a single root, with one owner node for each key.
  ASSERT_EQ(tree.Roots().size(), 1u) << Dump(tree);
  EXPECT_EQ(tree.Roots()[0]->Children.size(), 3u) << Dump(tree);

  EXPECT_EQ(LoadKeyTree(set, false, tree),
            (std::vector<std::string>{"qor@them/QOR00002" + group, "pgp@them/PGP00002" + group}));
  // Two owners and not five: the second load replaced the own keys from the first.
  EXPECT_EQ(tree.Roots()[0]->Children.size(), 2u) << Dump(tree);
}

}  // namespace
}  // namespace tesser
