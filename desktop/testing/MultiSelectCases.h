#pragma once
// The small tree and the table of click and key sequences that both the tree model's tests and its Qt
// view's tests play: the view must give the same selection lists as the model.
#include <map>
#include <string>
#include <vector>

#include "desktop/MultiSelectTree.h"

namespace tesser::testing {

using Names = std::vector<std::string>;

// A          (expanded)
//   A1
//   A2
// B          (collapsed)
//   B1
//   B2
// C          (expanded)
//   C1
// D
struct SmallTree {
  SmallTree() : SmallTree(own_) {}
  // Builds the tree into a view's tree.
  explicit SmallTree(TMSTree& tree) : tree_(tree) {
    tree_.MultiSelect = true;
    for (const char* top : {"A", "B", "C", "D"}) nodes_[top] = &tree_.AddChild(nullptr, top);
    for (const char* child : {"A1", "A2"}) nodes_[child] = &tree_.AddChild(nodes_["A"], child);
    for (const char* child : {"B1", "B2"}) nodes_[child] = &tree_.AddChild(nodes_["B"], child);
    nodes_["C1"] = &tree_.AddChild(nodes_["C"], "C1");
    tree_.SetExpanded(*nodes_["A"], true);
    tree_.SetExpanded(*nodes_["C"], true);
  }

  TMSTreeNode* N(const std::string& name) const { return nodes_.at(name); }

  Names Selection() const {
    Names names;
    for (int i = 0; i < tree_.SelectionCount(); ++i) names.push_back(tree_.Selections(i)->Text);
    return names;
  }
  Names Highlighted() const {
    std::vector<TMSTreeNode*> all;
    tree_.GetAllNodes(all);
    Names names;
    for (const TMSTreeNode* node : all)
      if (node->Selected) names.push_back(node->Text);
    return names;
  }

  TMSTree own_;
  TMSTree& tree_;
  std::map<std::string, TMSTreeNode*> nodes_;
};

// One step of input: a left press on a node with modifiers, or a key with modifiers.
struct Step {
  const char* node;  // nullptr: a key press
  unsigned shift = ssNone;
  TTreeKey key = TTreeKey::Other;
};

inline Step Click(const char* node, unsigned shift = ssNone) { return {node, shift, TTreeKey::Other}; }
inline Step Key(TTreeKey key, unsigned shift = ssNone) { return {nullptr, shift, key}; }

struct ClickCase {
  const char* what;
  std::vector<Step> steps;
  Names selection;
  const char* caret;
};

inline const std::vector<ClickCase>& ClickCases() {
  static const std::vector<ClickCase> cases = {
      {"plain click", {Click("A1")}, {"A1"}, "A1"},
      {"ctrl adds", {Click("A1"), Click("C", ssCtrl)}, {"A1", "C"}, "C"},
      {"ctrl on a selected node removes it and keeps the caret",
       {Click("A1"), Click("C", ssCtrl), Click("A1", ssCtrl)},
       {"C"},
       "A1"},
      {"shift downwards: the range walks back up, collapsed children skipped, old node not added again",
       {Click("A1"), Click("C1", ssShift)},
       {"A1", "C1", "C", "B", "A2"},
       "C1"},
      {"shift upwards", {Click("C1"), Click("A1", ssShift)}, {"C1", "A1", "A2", "B", "C"}, "A1"},
      {"shift adds to a ctrl selection",
       {Click("D"), Click("A1", ssCtrl), Click("A2", ssShift)},
       {"D", "A1", "A2"},
       "A2"},
      {"shift with no previous caret", {Click("B", ssShift)}, {"B"}, "B"},
      {"keyboard shift",
       {Click("A2"), Key(TTreeKey::Down, ssShift), Key(TTreeKey::Down, ssShift)},
       {"A2", "B", "C"},
       "C"},
      {"keyboard shift upwards",
       {Click("C"), Key(TTreeKey::Up, ssShift), Key(TTreeKey::Up, ssShift)},
       {"C", "B", "A2"},
       "A2"},
      {"plain key replaces", {Click("A1"), Click("C", ssCtrl), Key(TTreeKey::Down)}, {"C1"}, "C1"},
      {"a key clears the click flags", {Click("A1", ssCtrl), Key(TTreeKey::Down), Click("D")}, {"D"}, "D"},
      {"ctrl+shift acts as a plain click",
       {Click("A1"), Click("C", ssCtrl), Click("D", ssCtrl | ssShift)},
       {"D"},
       "D"},
      {"alt acts as a plain click", {Click("A1"), Click("C", ssCtrl), Click("D", ssAlt)}, {"D"}, "D"},
      {"plain click after a multiple selection",
       {Click("A1"), Click("C", ssCtrl), Click("A2")},
       {"A2"},
       "A2"},
      {"a click on the caret changes nothing",
       {Click("A1"), Click("C", ssCtrl), Click("C")},
       {"A1", "C"},
       "C"},
  };
  return cases;
}

}  // namespace tesser::testing
