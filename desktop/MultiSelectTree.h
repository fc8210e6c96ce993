#pragma once
// TMSTree: the desktop's tree control without the window. A node tree with a caret (the control's own
// single selection) and, when MultiSelect is on, an ordered list of selected nodes that mouse and keyboard
// input change as the program's tree view does: a plain click replaces the selection, Ctrl toggles,
// Shift adds the visible range up to (not including) the previous caret. Each node carries an order key
// that increases in tree order, so two nodes compare without a walk.
//
// The Qt view (desktop/ui/MSTreeView.h) feeds presses and keys in and mirrors the states through an
// ITreeListener. Nodes are owned by the tree; a node pointer stays valid until that node is deleted.
// Nothing here raises except std::bad_alloc.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tesser {

struct TViewerItem;

class TMSTreeNode {
 public:
  std::string Text;
  TViewerItem* Data = nullptr;  // the viewer's item of this node; owned by the viewer's item lists
  long double OrderKey = -1;
  bool Expanded = false;
  bool Selected = false;  // the control's selected state (the highlight)
  bool Focused = false;   // the control's focused state

  TMSTreeNode* Parent() const { return parent_; }  // nullptr at top level
  const std::vector<std::unique_ptr<TMSTreeNode>>& Children() const { return children_; }
  std::size_t Index() const;  // among its siblings
  bool IsDescendantOf(const TMSTreeNode& ancestor) const;

 private:
  friend class TMSTree;
  TMSTreeNode* parent_ = nullptr;
  TMSTreeNode* holder_ = nullptr;  // the node whose children_ hold this one (the tree's root at top level)
  std::vector<std::unique_ptr<TMSTreeNode>> children_;
};

// Modifier keys held with a press.
enum TTreeShift : unsigned { ssNone = 0, ssShift = 1, ssCtrl = 2, ssAlt = 4 };

// The keys the control moves its caret with; every other key is kOther.
enum class TTreeKey { Up, Down, Home, End, Left, Right, Other };

// What a view needs to follow the tree.
class ITreeListener {
 public:
  virtual ~ITreeListener() = default;
  virtual void NodeInserted(TMSTreeNode& node) = 0;
  // Before the node and its children go.
  virtual void NodeDeleting(TMSTreeNode& node) = 0;
  // The children of a parent (nullptr: the top level) were put in a new order.
  virtual void ChildrenReordered(TMSTreeNode* parent) = 0;
  // Selected, focused or expanded states or the caret changed.
  virtual void StatesChanged() = 0;
};

class TMSTree {
 public:
  TMSTree();
  ~TMSTree();
  TMSTree(const TMSTree&) = delete;
  TMSTree& operator=(const TMSTree&) = delete;

  void SetListener(ITreeListener* listener) { listener_ = listener; }
  // The change event: runs after every move of the caret, with the new caret (nullptr: none).
  std::function<void(TMSTreeNode*)> OnChange;

  // Writing it only stores the value: the selection list stays as it is.
  bool MultiSelect = false;
  // The view starts drags by itself and one has begun: a press on a selected node keeps the selection.
  bool AutomaticDragBegun = false;

  // --- nodes ---
  // Appends a child (parent nullptr: at top level), or inserts one before position index of the parent's
  // children (clamped to the end). The new node gets its order key.
  // The node's data is set before the listener hears of it.
  TMSTreeNode& AddChild(TMSTreeNode* parent, std::string text, TViewerItem* data = nullptr);
  TMSTreeNode& Insert(TMSTreeNode* parent, std::size_t index, std::string text, TViewerItem* data = nullptr);
  // Deletes the node and its children; they leave the selection first and the caret, when among them,
  // moves to a neighbour without selecting it.
  void Delete(TMSTreeNode& node);
  void Clear();
  // Puts every parent's children in the order of less (a stable sort) and renumbers the order keys.
  void Sort(const std::function<bool(const TMSTreeNode&, const TMSTreeNode&)>& less);
  void SetExpanded(TMSTreeNode& node, bool expanded);

  bool Empty() const { return root_.children_.empty(); }
  const std::vector<std::unique_ptr<TMSTreeNode>>& TopNodes() const { return root_.children_; }
  // Tree order: a node, its children, then its next sibling (nullptr past either end).
  TMSTreeNode* First() const;
  static TMSTreeNode* Next(const TMSTreeNode& node);
  static TMSTreeNode* Prev(const TMSTreeNode& node);
  // The same over the nodes whose parents are all expanded.
  static TMSTreeNode* NextVisible(const TMSTreeNode& node);
  static TMSTreeNode* PrevVisible(const TMSTreeNode& node);
  // The node below (forwards) or above the node as the screen shows them; a view sets it, else the tree
  // walks its own expanded states. The ranges and the arrow keys walk with it.
  std::function<TMSTreeNode*(const TMSTreeNode& node, bool forwards)> VisibleNeighbour;

  // --- the caret and the input that moves it ---
  TMSTreeNode* Caret() const { return caret_; }
  // The control's own caret move: the old caret loses its highlight, the new one gets it, then the
  // selection follows (with MultiSelect) and OnChange runs. Nothing when the caret stays.
  void MoveCaret(TMSTreeNode* node);
  // A left button press on a node (nullptr: on no node) with the modifiers held.
  void LeftPress(TMSTreeNode* node, unsigned shift_state);
  // A right button press; it moves the caret only with RightClickSelect.
  void RightPress(TMSTreeNode* node);
  bool RightClickSelect = false;
  void KeyPress(TTreeKey key, unsigned shift_state);

  // --- the selection list ---
  // The number of selected nodes with MultiSelect, else 0.
  int SelectionCount() const;
  // The selected node at index (from 0); nullptr at or past the end.
  TMSTreeNode* Selections(int index) const;
  // The list itself, in the order of selection; callers may empty it.
  std::vector<TMSTreeNode*>& SelectionList() { return selection_; }
  void AddToSelection(TMSTreeNode* node);
  void RemoveFromSelection(TMSTreeNode* node);
  void ClearSelection();
  // 0 when the node is among the first SelectionCount entries, else -1.
  int IsInSelection(const TMSTreeNode* node) const;
  // Append every node in tree order, or every top-level node.
  void GetAllNodes(std::vector<TMSTreeNode*>& list) const;
  void GetTopNodes(std::vector<TMSTreeNode*>& list) const;
  // Set or clear only the node's state, nothing else; nothing for nullptr.
  void SetSelectedState(TMSTreeNode* node, bool selected);
  void SetFocusedState(TMSTreeNode* node, bool focused);

  // Renumbers the keys from start (the first node when nullptr) to the end of the tree.
  void RenumberKeys(TMSTreeNode* start = nullptr);

 private:
  void GiveOrderKey(TMSTreeNode& node);
  void SelectionChanged(TMSTreeNode* node, TMSTreeNode* old);
  void SelectRange(TMSTreeNode* node, TMSTreeNode* old);
  TMSTreeNode* Neighbour(const TMSTreeNode& node, bool forwards) const;
  void Changed();
  static TMSTreeNode* NextSiblingUp(const TMSTreeNode& node);

  // Listeners hear of state changes once, when the outermost operation ends.
  class TBatch {
   public:
    explicit TBatch(TMSTree& tree);
    ~TBatch();
    TBatch(const TBatch&) = delete;
    TBatch& operator=(const TBatch&) = delete;

   private:
    TMSTree& tree_;
  };

  TMSTreeNode root_;  // holds the top-level nodes; never shown
  TMSTreeNode* caret_ = nullptr;
  std::vector<TMSTreeNode*> selection_;
  ITreeListener* listener_ = nullptr;
  bool ctrl_click_ = false;
  bool shift_click_ = false;
  bool keyboard_shift_ = false;
  bool deleting_ = false;
  int batch_ = 0;
  bool changed_ = false;
};

}  // namespace tesser
