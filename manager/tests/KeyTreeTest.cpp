#include <gtest/gtest.h>

#include "manager/KeyTree.h"

namespace tesser {
namespace {

using Texts = std::vector<std::string>;

TEST(KeyTreeTest, GroupsOwnersAndNamesSortedAndReusedOnReload) {
  TKeyTree tree;
  const Texts listing = {"bob/K2:Personal", "Ann/K1:Personal", "ann/K3:Group", "Ann/K4:Personal"};
  tree.Load(listing);
  const Texts expected = {"Group",           "ann", "ann/K3:Group",   "Personal", "Ann", "Ann/K1:Personal",
                          "Ann/K4:Personal", "bob", "bob/K2:Personal"};
  EXPECT_EQ(tree.Texts(), expected);
  // A second load of the same listing adds no node.
  tree.Load(listing);
  EXPECT_EQ(tree.Texts(), expected);

  // AddToList on a group that has the owner makes nothing; a new owner is placed in order.
  EXPECT_EQ(tree.AddToList("Personal", "Ann"), 1u);
  EXPECT_EQ(tree.Texts(), expected);
  tree.AddToSubList(tree.AddToList("Personal", "Bea"), "Bea/K5:Personal", "Bea");
  EXPECT_EQ(tree.Groups()[1].Owners[1].Text, "Bea");
  EXPECT_EQ(tree.Groups()[1].Owners[1].Names, Texts{"Bea/K5:Personal"});

  // A name without ":" goes to "UNKNOWN".
  tree.Load({"Cy/K6"});
  EXPECT_EQ(tree.Groups()[2].Text, "UNKNOWN");
}

TEST(KeyTreeTest, RemoveTakesANameThenAnOwnerThenAGroup) {
  TKeyTree tree;
  tree.Load({"Ann/K1:Personal", "Bob/K2:Personal", "Cy/K3:Group"});
  tree.Remove("Ann/K1:Personal");
  EXPECT_EQ(tree.Texts(), (Texts{"Group", "Cy", "Cy/K3:Group", "Personal", "Ann", "Bob", "Bob/K2:Personal"}));
  tree.Remove("Bob");
  tree.Remove("Group");
  tree.Remove("nothing");
  EXPECT_EQ(tree.Texts(), (Texts{"Personal", "Ann"}));
  tree.Clear();
  EXPECT_TRUE(tree.Texts().empty());
}

}  // namespace
}  // namespace tesser
