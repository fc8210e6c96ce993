#pragma once
// The key trees of the manager's key pages without the widgets: group, then owner, then the display
// name, each level sorted by text without regard to case. Loading a listing reuses the nodes already
// there, so loading twice adds nothing. Never raises but for memory.
#include <string>
#include <string_view>
#include <vector>

namespace tesser {

class TKeyTree {
 public:
  struct TOwner {
    std::string Text;
    std::vector<std::string> Names;  // display names
  };
  struct TGroup {
    std::string Text;
    std::vector<TOwner> Owners;
  };

  // AddToList: the group node (made when missing) with the owner under it; its index.
  std::size_t AddToList(std::string_view group, std::string_view owner);
  // AddToSubList: the display name under the owner of the group (both made when missing).
  void AddToSubList(std::size_t group, std::string_view display_name, std::string_view owner);
  // Both, with group and owner taken from each display name.
  void Load(const std::vector<std::string>& display_names);
  // Removes the node with this text (a display name, an owner or a group, in that order of search).
  void Remove(std::string_view text);
  void Clear() { groups_.clear(); }

  const std::vector<TGroup>& Groups() const { return groups_; }
  // Every node text, depth first: for tests and look-ups.
  std::vector<std::string> Texts() const;

 private:
  std::vector<TGroup> groups_;
};

}  // namespace tesser
