/*
 * Keeps group, owner and display name in nested vectors, each kept sorted as nodes go in. Load
 * derives the group and owner from each display name, lets AddToList find or make those two nodes,
 * and hands the returned index straight to AddToSubList. Order ignores case while identity is
 * exact, so "Bob" and "bob" are two neighbouring nodes.
 */
#include "manager/KeyTree.h"

#include <algorithm>

#include "engine/KeyTables.h"
#include "platform/AsciiText.h"

namespace tesser {
namespace {

// The node with the text in a list sorted by text, inserted in its place when missing.
template <typename Node>
Node& FindOrInsert(std::vector<Node>& nodes, std::string_view text, std::string Node::*field) {
  const auto at =
      std::lower_bound(nodes.begin(), nodes.end(), text,
                       [&](const Node& node, std::string_view t) { return LessTextAscii(node.*field, t); });
  // Texts differing only in case stand side by side from this position on, so the run is walked
  // for an exact match. Without one, the new node goes in at the front of the run.
  for (auto it = at; it != nodes.end() && !LessTextAscii(text, (*it).*field); ++it)
    if ((*it).*field == text) return *it;
  Node node;
  node.*field = std::string(text);
  return *nodes.insert(at, std::move(node));
}

}  // namespace

std::size_t TKeyTree::AddToList(std::string_view group, std::string_view owner) {
  TGroup& node = FindOrInsert(groups_, group, &TGroup::Text);
  FindOrInsert(node.Owners, owner, &TOwner::Text);
  // The index holds only until a group is inserted before it or removed, since both shift the
  // vector.
  return static_cast<std::size_t>(&node - groups_.data());
}

void TKeyTree::AddToSubList(std::size_t group, std::string_view display_name, std::string_view owner) {
  if (group >= groups_.size()) return;
  TOwner& node = FindOrInsert(groups_[group].Owners, owner, &TOwner::Text);
  const auto at =
      std::lower_bound(node.Names.begin(), node.Names.end(), display_name,
                       [](const std::string& n, std::string_view t) { return LessTextAscii(n, t); });
  if (std::find(node.Names.begin(), node.Names.end(), display_name) != node.Names.end()) return;
  node.Names.insert(at, std::string(display_name));
}

void TKeyTree::Load(const std::vector<std::string>& display_names) {
  for (const std::string& name : display_names) {
    const std::string owner = OwnerOfDisplayName(name);
    AddToSubList(AddToList(GroupOfDisplayName(name), owner), name, owner);
  }
}

// Stops at the first display name or owner that matches, in tree order. An owner or group whose
// last child goes this way stays in the tree, empty.
void TKeyTree::Remove(std::string_view text) {
  for (TGroup& group : groups_)
    for (TOwner& owner : group.Owners) {
      const auto found = std::find(owner.Names.begin(), owner.Names.end(), text);
      if (found != owner.Names.end()) {
        owner.Names.erase(found);
        return;
      }
    }
  for (TGroup& group : groups_) {
    const auto found = std::find_if(group.Owners.begin(), group.Owners.end(),
                                    [&](const TOwner& owner) { return owner.Text == text; });
    if (found != group.Owners.end()) {
      group.Owners.erase(found);
      return;
    }
  }
  std::erase_if(groups_, [&](const TGroup& group) { return group.Text == text; });
}

std::vector<std::string> TKeyTree::Texts() const {
  std::vector<std::string> texts;
  for (const TGroup& group : groups_) {
    texts.push_back(group.Text);
    for (const TOwner& owner : group.Owners) {
      texts.push_back(owner.Text);
      texts.insert(texts.end(), owner.Names.begin(), owner.Names.end());
    }
  }
  return texts;
}

}  // namespace tesser
