/*
 * Holds a tree of nodes under a hidden root, a caret and an ordered selection list, and turns
 * presses and keys into changes of all three. An input method stores the modifier flags, MoveCaret
 * shifts the highlight, and SelectionChanged reads the flags to decide what happens to the list.
 * Order keys are kept increasing in tree order, which lets a range find its direction by one
 * comparison. Operations nest in TBatch scopes, so the listener is told of state changes after the
 * outermost one has finished.
 */
#include "desktop/MultiSelectTree.h"

#include <algorithm>
#include <cmath>

namespace tesser {

namespace {

// Rounds to the nearest integer, halves to the even neighbour.
long double RoundHalfEven(long double value) {
  // For 2.5 the floor 2 is even and stays; for 3.5 the floor 3 is odd and gives 4.
  const long double floor = std::floor(value);
  const long double fraction = value - floor;
  if (fraction > 0.5L) return floor + 1;
  if (fraction < 0.5L) return floor;
  return std::fmod(floor, 2.0L) == 0 ? floor : floor + 1;
}

// A collapsed node or a leaf is its own answer.
TMSTreeNode* LastVisibleDescendant(TMSTreeNode* node) {
  while (node->Expanded && !node->Children().empty()) node = node->Children().back().get();
  return node;
}

TMSTreeNode* LastDescendant(TMSTreeNode* node) {
  while (!node->Children().empty()) node = node->Children().back().get();
  return node;
}

}  // namespace

// A linear search that needs holder_, so it must not be called on the tree's root, which has none.
std::size_t TMSTreeNode::Index() const {
  const auto& siblings = holder_->children_;
  for (std::size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return i;
  return siblings.size();
}

// A node does not count as its own descendant; callers that mean the whole branch test the node
// itself as well.
bool TMSTreeNode::IsDescendantOf(const TMSTreeNode& ancestor) const {
  for (const TMSTreeNode* at = parent_; at != nullptr; at = at->parent_)
    if (at == &ancestor) return true;
  return false;
}

TMSTree::TMSTree() = default;
TMSTree::~TMSTree() = default;

// --- walks ---

TMSTreeNode* TMSTree::First() const { return Empty() ? nullptr : root_.children_.front().get(); }

TMSTreeNode* TMSTree::NextSiblingUp(const TMSTreeNode& node) {
  // Climbs by holder_ rather than parent_, so a top-level node still finds its siblings in the
  // root. The root has no holder, which ends the climb.
  for (const TMSTreeNode* at = &node; at->holder_ != nullptr; at = at->holder_) {
    const auto& siblings = at->holder_->children_;
    const std::size_t index = at->Index();
    if (index + 1 < siblings.size()) return siblings[index + 1].get();
  }
  return nullptr;
}

TMSTreeNode* TMSTree::Next(const TMSTreeNode& node) {
  if (!node.children_.empty()) return node.children_.front().get();
  return NextSiblingUp(node);
}

TMSTreeNode* TMSTree::Prev(const TMSTreeNode& node) {
  const std::size_t index = node.Index();
  // The node just before this one in tree order is the deepest last node of the previous sibling's
  // branch. A first child has its parent before it, and the first top-level node gets nullptr.
  if (index > 0) return LastDescendant(node.holder_->children_[index - 1].get());
  return node.parent_;
}

TMSTreeNode* TMSTree::NextVisible(const TMSTreeNode& node) {
  if (node.Expanded && !node.children_.empty()) return node.children_.front().get();
  return NextSiblingUp(node);
}

TMSTreeNode* TMSTree::PrevVisible(const TMSTreeNode& node) {
  const std::size_t index = node.Index();
  if (index > 0) return LastVisibleDescendant(node.holder_->children_[index - 1].get());
  return node.parent_;
}

TMSTreeNode* TMSTree::Neighbour(const TMSTreeNode& node, bool forwards) const {
  if (VisibleNeighbour) return VisibleNeighbour(node, forwards);
  return forwards ? NextVisible(node) : PrevVisible(node);
}

// --- nodes ---

TMSTreeNode& TMSTree::AddChild(TMSTreeNode* parent, std::string text, TViewerItem* data) {
  const TMSTreeNode& holder = parent != nullptr ? *parent : root_;
  return Insert(parent, holder.children_.size(), std::move(text), data);
}

TMSTreeNode& TMSTree::Insert(TMSTreeNode* parent, std::size_t index, std::string text, TViewerItem* data) {
  TMSTreeNode& holder = parent != nullptr ? *parent : root_;
  auto node = std::make_unique<TMSTreeNode>();
  node->Text = std::move(text);
  node->Data = data;
  node->parent_ = parent;
  // At top level parent_ is nullptr while holder_ is the root; elsewhere the two are the same
  // node.
  node->holder_ = &holder;
  index = std::min(index, holder.children_.size());
  // Taken before the move empties the pointer; the node itself stays where it is on the heap.
  TMSTreeNode& inserted = *node;
  holder.children_.insert(holder.children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(node));
  // The node must already be linked in, as its key comes from its neighbours in the tree. The
  // listener then sees a node with a valid key.
  GiveOrderKey(inserted);
  if (listener_ != nullptr) listener_->NodeInserted(inserted);
  return inserted;
}

// Picks a key between the neighbours' keys without touching other nodes where it can: between 3
// and 4 it gives 3.5, before a first key of 1 it gives 0.5, after a last key of 4 it gives 5. When
// no such key exists, the renumbering starts at or before the new node and so covers it too.
void TMSTree::GiveOrderKey(TMSTreeNode& node) {
  TMSTreeNode* before = Prev(node);
  TMSTreeNode* after = Next(node);
  if (before == nullptr && after == nullptr) {
    node.OrderKey = 1;
  } else if (after == nullptr) {
    node.OrderKey = before->OrderKey + 1;
  } else if (before == nullptr) {
    const long double half = after->OrderKey * 0.5L;
    // A key that does not come out below the next one (0, negative, or too small to halve) renumbers.
    if (after->OrderKey <= 0 || half <= 0 || half >= after->OrderKey)
      RenumberKeys(nullptr);
    else
      node.OrderKey = half;
  } else {
    const long double key = before->OrderKey + (after->OrderKey - before->OrderKey) * 0.5L;
    // Past the precision of the keys the middle equals a neighbour: renumber rather than tie.
    if (after->OrderKey == 0 || key <= before->OrderKey || key >= after->OrderKey)
      RenumberKeys(before);
    else
      node.OrderKey = key;
  }
}

void TMSTree::RenumberKeys(TMSTreeNode* start) {
  if (start == nullptr) start = First();
  if (start == nullptr) return;
  // A start key of 3 gives 5 here, and the nodes get 6, 7, 8; a start key of -1 gives 2, 3, 4. The
  // start node always moves up, so it stays above the nodes before it, whose keys are not changed.
  long double key = RoundHalfEven(start->OrderKey) + 2;
  for (TMSTreeNode* node = start; node != nullptr; node = Next(*node)) node->OrderKey = ++key;
}

void TMSTree::Delete(TMSTreeNode& node) {
  const TBatch batch(*this);
  // Makes SelectionChanged leave the caret's new node out of the selection.
  deleting_ = true;
  ctrl_click_ = false;
  shift_click_ = false;
  // Called while the node is still linked, so the listener can look at its place and children.
  if (listener_ != nullptr) listener_->NodeDeleting(node);
  // Every node that goes leaves the selection first.
  RemoveFromSelection(&node);
  // A branch is contiguous in tree order, so the first node outside it ends the walk.
  for (TMSTreeNode* at = Next(node); at != nullptr && at->IsDescendantOf(node); at = Next(*at))
    RemoveFromSelection(at);
  if (caret_ == &node || (caret_ != nullptr && caret_->IsDescendantOf(node))) {
    // The control moves its caret to the next sibling, else the previous one, else the parent.
    auto& siblings = node.holder_->children_;
    // With siblings A, B, C, a caret on B goes to C and one on C goes to B; an only child hands it
    // to the parent.
    const std::size_t index = node.Index();
    TMSTreeNode* neighbour = index + 1 < siblings.size() ? siblings[index + 1].get()
                             : index > 0                 ? siblings[index - 1].get()
                                                         : node.parent_;
    MoveCaret(neighbour);
    // OnChange runs inside MoveCaret and may put the caret back into the branch; it would then
    // point to freed nodes.
    if (caret_ == &node || (caret_ != nullptr && caret_->IsDescendantOf(node))) caret_ = nullptr;
  }
  auto& siblings = node.holder_->children_;
  // Frees the node and its whole branch, so node must not be used after this.
  siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(node.Index()));
  deleting_ = false;
  Changed();
}

void TMSTree::Clear() {
  // Each top-level node goes through Delete and is announced, but the state change is reported
  // once, at the end.
  const TBatch batch(*this);
  while (!Empty()) Delete(*root_.children_.back());
}

void TMSTree::Sort(const std::function<bool(const TMSTreeNode&, const TMSTreeNode&)>& less) {
  const auto by = [&less](const std::unique_ptr<TMSTreeNode>& a, const std::unique_ptr<TMSTreeNode>& b) {
    return less(*a, *b);
  };
  std::vector<TMSTreeNode*> parents{&root_};
  // Goes by index because parents grows inside the loop, which would invalidate iterators. Only
  // the owning pointers are reordered, so node pointers held elsewhere stay valid.
  for (std::size_t i = 0; i < parents.size(); ++i) {
    TMSTreeNode* parent = parents[i];
    std::stable_sort(parent->children_.begin(), parent->children_.end(), by);
    for (auto& child : parent->children_) parents.push_back(child.get());
    if (listener_ != nullptr) listener_->ChildrenReordered(parent == &root_ ? nullptr : parent);
  }
  if (!Empty()) {
    First()->OrderKey = -1;  // the renumbering starts at 1 again
    RenumberKeys(nullptr);
  }
  Changed();
}

void TMSTree::SetExpanded(TMSTreeNode& node, bool expanded) {
  const TBatch batch(*this);
  if (node.Expanded == expanded) return;
  node.Expanded = expanded;
  // A caret inside a collapsed branch comes up to the branch.
  if (!expanded && caret_ != nullptr && caret_->IsDescendantOf(node)) MoveCaret(&node);
  Changed();
}

// --- input ---

void TMSTree::MoveCaret(TMSTreeNode* node) {
  const TBatch batch(*this);
  // A press on the caret's own node ends here, so Ctrl does not toggle it.
  if (node == caret_) return;
  TMSTreeNode* old = caret_;
  if (old != nullptr) {
    old->Selected = false;
    old->Focused = false;
  }
  caret_ = node;
  if (node != nullptr) {
    node->Selected = true;
    node->Focused = true;
  }
  // Runs after the highlight has moved, so it can give the old node its highlight back where the
  // selection keeps it.
  if (MultiSelect) SelectionChanged(node, old);
  if (OnChange) OnChange(node);
  Changed();
}

void TMSTree::LeftPress(TMSTreeNode* node, unsigned shift_state) {
  const TBatch batch(*this);
  // Compares the whole state instead of testing bits: Shift and Ctrl together (3) match neither
  // and act as a plain click. The flags outlast the press, which is why each input method writes
  // all three.
  shift_click_ = shift_state == ssShift;
  ctrl_click_ = shift_state == ssCtrl;
  keyboard_shift_ = false;
  if (node != nullptr) MoveCaret(node);
}

void TMSTree::RightPress(TMSTreeNode* node) {
  const TBatch batch(*this);
  // Modifiers of an earlier left press do not make a right click toggle or range.
  shift_click_ = false;
  ctrl_click_ = false;
  keyboard_shift_ = false;
  if (RightClickSelect && node != nullptr) MoveCaret(node);
}

void TMSTree::KeyPress(TTreeKey key, unsigned shift_state) {
  const TBatch batch(*this);
  keyboard_shift_ = shift_state == ssShift;
  shift_click_ = false;
  ctrl_click_ = false;
  TMSTreeNode* caret = caret_;
  if (caret == nullptr) {
    // Without a caret, any moving key only puts it on the first node.
    if (key != TTreeKey::Other) MoveCaret(First());
    return;
  }
  switch (key) {
    case TTreeKey::Up:
      // At the edge there is no neighbour and the caret stays; MoveCaret(nullptr) would drop it
      // and clear the selection.
      if (TMSTreeNode* above = Neighbour(*caret, false)) MoveCaret(above);
      break;
    case TTreeKey::Down:
      if (TMSTreeNode* below = Neighbour(*caret, true)) MoveCaret(below);
      break;
    case TTreeKey::Home:
      MoveCaret(First());
      break;
    case TTreeKey::End: {
      // Uses the tree's own expanded states, not VisibleNeighbour.
      TMSTreeNode* last =
          root_.children_.empty() ? nullptr : LastVisibleDescendant(root_.children_.back().get());
      MoveCaret(last);
      break;
    }
    // The first press folds an open branch, the next goes to the parent; a folded top-level node
    // stays put.
    case TTreeKey::Left:
      if (caret->Expanded && !caret->children_.empty())
        SetExpanded(*caret, false);
      else if (caret->parent_ != nullptr)
        MoveCaret(caret->parent_);
      break;
    case TTreeKey::Right:
      if (!caret->children_.empty()) {
        if (!caret->Expanded)
          SetExpanded(*caret, true);
        else
          MoveCaret(caret->children_.front().get());
      }
      break;
    case TTreeKey::Other:
      break;
  }
}

void TMSTree::SelectionChanged(TMSTreeNode* node, TMSTreeNode* old) {
  if (node == nullptr) {
    ClearSelection();
  } else if (deleting_) {
    // A deleted node is not replaced by its neighbour in the list.
    node->Selected = false;
    node->Focused = true;
    SetSelectedState(old, true);
  } else if (shift_click_ || keyboard_shift_) {
    SelectRange(node, old);
  } else if (ctrl_click_) {
    // IsInSelection gives 0 for found. MoveCaret has just taken the old node's highlight, so it is
    // restored if the node is still listed.
    if (IsInSelection(old) == 0) SetSelectedState(old, true);
    if (IsInSelection(node) == 0)
      RemoveFromSelection(node);
    else
      AddToSelection(node);
  } else if (!AutomaticDragBegun || IsInSelection(node) != 0) {
    ClearSelection();
    AddToSelection(node);
  } else {
    // A drag has begun on a listed node: the list stays, and the old caret gets its highlight
    // back.
    SetSelectedState(old, true);
  }
}

void TMSTree::SelectRange(TMSTreeNode* node, TMSTreeNode* old) {
  if (old == nullptr) {
    ClearSelection();
    AddToSelection(node);
    return;
  }
  // Walks from the new caret towards the old one. From an old key of 5 to a new key of 2 it goes
  // forwards and adds the nodes 2, 3, 4; the old node only has its highlight restored. If the old
  // node is not met on the visible path, the walk stops at the tree's edge.
  const bool forwards = node->OrderKey <= old->OrderKey;
  for (TMSTreeNode* at = node; at != nullptr && at != old; at = Neighbour(*at, forwards)) AddToSelection(at);
  SetSelectedState(old, true);
}

// --- the selection list ---

int TMSTree::SelectionCount() const { return MultiSelect ? static_cast<int>(selection_.size()) : 0; }

TMSTreeNode* TMSTree::Selections(int index) const {
  // Checks against the list itself, so it also answers while MultiSelect is off.
  if (index < 0 || static_cast<std::size_t>(index) >= selection_.size()) return nullptr;
  return selection_[static_cast<std::size_t>(index)];
}

void TMSTree::AddToSelection(TMSTreeNode* node) {
  if (node == nullptr || !MultiSelect) return;
  // A node is listed once and keeps its first place in the order.
  if (std::find(selection_.begin(), selection_.end(), node) != selection_.end()) return;
  selection_.push_back(node);
  SetSelectedState(node, true);
}

void TMSTree::RemoveFromSelection(TMSTreeNode* node) {
  if (node == nullptr || !MultiSelect) return;
  std::erase(selection_, node);
  SetSelectedState(node, false);
}

void TMSTree::ClearSelection() {
  // Holds the listener back until the loop is over, since it could change the list being walked.
  const TBatch batch(*this);
  if (!MultiSelect) return;
  for (TMSTreeNode* node : selection_) SetSelectedState(node, false);
  selection_.clear();
  Changed();
}

int TMSTree::IsInSelection(const TMSTreeNode* node) const {
  // The count is 0 without MultiSelect, so the search range is empty and the answer is -1.
  const auto end = selection_.begin() + SelectionCount();
  return std::find(selection_.begin(), end, node) != end ? 0 : -1;
}

void TMSTree::GetAllNodes(std::vector<TMSTreeNode*>& list) const {
  for (TMSTreeNode* node = First(); node != nullptr; node = Next(*node)) list.push_back(node);
}

void TMSTree::GetTopNodes(std::vector<TMSTreeNode*>& list) const {
  for (const auto& node : root_.children_) list.push_back(node.get());
}

void TMSTree::SetSelectedState(TMSTreeNode* node, bool selected) {
  if (node == nullptr) return;
  node->Selected = selected;
  Changed();
}

void TMSTree::SetFocusedState(TMSTreeNode* node, bool focused) {
  if (node == nullptr) return;
  node->Focused = focused;
  Changed();
}

void TMSTree::Changed() {
  if (batch_ > 0)
    changed_ = true;
  else if (listener_ != nullptr)
    listener_->StatesChanged();
}

TMSTree::TBatch::TBatch(TMSTree& tree) : tree_(tree) { ++tree_.batch_; }

TMSTree::TBatch::~TBatch() {
  if (--tree_.batch_ == 0 && tree_.changed_) {
    // Reset before the report, so changes the listener makes in turn are recorded afresh. A press
    // that moves the caret and clears the list nests three deep and still reports once.
    tree_.changed_ = false;
    tree_.Changed();
  }
}

}  // namespace tesser
