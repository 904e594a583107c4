#pragma once
// A region quadtree over the cell grid that finds the items lying on, or inside, a rectangle of
// cells, and the candidates for one cell with the region around it that shares them. Items are cell rectangles (FirstRow, LastRow, FirstCol, LastCol, inclusive, 0-based)
// with an IntersectsOrContainedIn test. The tree grows by insertion only; an owner whose items
// move empties it and inserts them again. Nodes of inner levels are aligned power-of-two
// squares, so quadrants nest exactly; leaves hold up to nine items before they split.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/ExcelRange.h"

namespace sarvex {

// One item held by a node: a reference to it, and its owner as well when the tree owns its
// items (so it is freed once, with the node that holds it).
template <class T>
class TQuadTreeItem {
public:
  TQuadTreeItem() = default;
  TQuadTreeItem(T* item, bool owns) : FItem(item), FOwned(owns ? item : nullptr) {}
  T* get() const { return FItem; }
  T* operator->() const { return FItem; }
  T& operator*() const { return *FItem; }
  explicit operator bool() const { return FItem != nullptr; }
  // The item, no longer held (nor freed) here.
  T* release() {
    static_cast<void>(FOwned.release());
    return std::exchange(FItem, nullptr);
  }

private:
  T* FItem = nullptr;
  std::unique_ptr<T> FOwned;
};

template <class T>
class TQuadTreeNode : public TSarvexObject {
public:
  using TItem = TQuadTreeItem<T>;
  using TCallback = std::function<void(T&)>;
  static constexpr int32_t PendingSize = 10;

  // A leaf holding the item, its box the item's rectangle.
  TQuadTreeNode(bool ownsItems, T* item)
      : TQuadTreeNode(ownsItems, item, item->FirstRow, item->FirstCol, item->LastRow, item->LastCol) {}
  // A leaf holding the item with the given box (a quadrant of its parent).
  TQuadTreeNode(bool ownsItems, T* item, int32_t top, int32_t left, int32_t bottom, int32_t right)
      : Top(top), Left(left), Bottom(bottom), Right(right), OwnsItems(ownsItems) {
    Pending.emplace();
    (*Pending)[0] = Wrap(item);
    PendingCount = 1;
  }

  // Inserts the item below the node in slot; the slot then holds the node that stands in its
  // place (the same one, or a new parent holding it).
  static void Add(std::unique_ptr<TQuadTreeNode>& slot, T* item) {
    TQuadTreeNode& n = *slot;
    if (n.Pending) {
      (*n.Pending)[static_cast<size_t>(n.PendingCount++)] = n.Wrap(item);
      n.Top = std::min(n.Top, item->FirstRow);
      n.Left = std::min(n.Left, item->FirstCol);
      n.Bottom = std::max(n.Bottom, item->LastRow);
      n.Right = std::max(n.Right, item->LastCol);
      if (n.PendingCount == PendingSize) {
        n.MakeBoxPowerOf2();
        n.SplitBox();
      }
      return;
    }
    if (n.InBox(item->FirstRow, item->FirstCol, item->LastRow, item->LastCol)) {
      int32_t midRow = 0, midCol = 0;
      n.CalcMidPoint(midRow, midCol);
      n.SendNodeToQuadrant(midRow, midCol, item);
      return;
    }
    NewParent(slot, item);
  }

  // Calls back every item that intersects the rectangle, or lies inside it with containedOnly.
  void FindRectangle(int32_t top, int32_t left, int32_t bottom, int32_t right, bool containedOnly,
                     const TCallback& callback) const {
    if (Top > bottom || top > Bottom || Left > right || left > Right) return;
    for (const TItem& item : Straddling)
      if (item->IntersectsOrContainedIn(top, left, bottom, right, containedOnly)) callback(*item);
    if (Pending) {
      for (int32_t i = 0; i < PendingCount; ++i) {
        const TItem& item = (*Pending)[static_cast<size_t>(i)];
        if (item->IntersectsOrContainedIn(top, left, bottom, right, containedOnly)) callback(*item);
      }
      return;
    }
    for (const auto* child : {&TopLeft, &TopRight, &BottomLeft, &BottomRight})
      if (*child) (*child)->FindRectangle(top, left, bottom, right, containedOnly, callback);
  }

  // Appends the candidates for the cell along its one path down from this node: each node's own
  // items, then the leaf's. box, the node's box on entry, narrows to the last quadrant visited;
  // every cell in it follows the same path.
  void FindNodes(int32_t row, int32_t col, std::vector<T*>& result, TExcelRange& box) const {
    for (const TQuadTreeNode* n = this; n;) {
      for (const TItem& item : n->Straddling) result.push_back(item.get());
      if (n->Pending) {
        for (int32_t i = 0; i < n->PendingCount; ++i) result.push_back((*n->Pending)[static_cast<size_t>(i)].get());
        return;
      }
      n = n->FindQuad(row, col, box);
    }
  }

  // The child whose quadrant holds the cell (null when the slot is empty), box narrowed to it.
  const TQuadTreeNode* FindQuad(int32_t row, int32_t col, TExcelRange& box) const {
    int32_t midRow = 0, midCol = 0;
    CalcMidPoint(midRow, midCol);
    const bool up = row <= midRow, left = col <= midCol;
    if (up) box.LastRow = midRow;
    else box.FirstRow = midRow + 1;
    if (left) box.LastCol = midCol;
    else box.FirstCol = midCol + 1;
    if (up) return (left ? TopLeft : TopRight).get();
    return (left ? BottomLeft : BottomRight).get();
  }

  // Power of two not below v (v >= 1): 1 -> 1, 3 -> 4, 21 -> 32.
  static int64_t RoundUpToPowerOf2(int64_t v) {
    v -= 1;
    for (int shift = 1; shift <= 32; shift *= 2) v |= v >> shift;
    return v + 1;
  }

  // The box becomes the smallest aligned power-of-two square that holds it.
  void MakeBoxPowerOf2() {
    int64_t s = RoundUpToPowerOf2(std::max<int64_t>(int64_t{Bottom} - Top, int64_t{Right} - Left) + 1);
    int64_t newBottom = 0, newRight = 0;
    const auto place = [&] {
      newBottom = FloorDiv(Top, s) * s + s - 1;
      newRight = FloorDiv(Left, s) * s + s - 1;
    };
    place();
    while (Bottom > newBottom || Right > newRight) {
      s *= 2;
      place();
    }
    Bottom = static_cast<int32_t>(newBottom);
    Right = static_cast<int32_t>(newRight);
    Top = static_cast<int32_t>(newBottom + 1 - s);
    Left = static_cast<int32_t>(newRight + 1 - s);
  }

  void CalcMidPoint(int32_t& midRow, int32_t& midCol) const {
    midRow = static_cast<int32_t>(FloorDiv(int64_t{Bottom} + Top + 1, 2) - 1);
    midCol = static_cast<int32_t>(FloorDiv(int64_t{Right} + Left + 1, 2) - 1);
  }

  int32_t Top, Left, Bottom, Right;
  std::vector<TItem> Straddling;
  std::optional<std::array<TItem, PendingSize>> Pending;
  int32_t PendingCount = 0;
  std::unique_ptr<TQuadTreeNode> TopLeft, TopRight, BottomLeft, BottomRight;
  bool OwnsItems;

private:
  // An empty inner node with a box, for a new parent.
  TQuadTreeNode(bool ownsItems, int32_t top, int32_t left, int32_t bottom, int32_t right)
      : Top(top), Left(left), Bottom(bottom), Right(right), OwnsItems(ownsItems) {}

  static int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

  TItem Wrap(T* item) const { return TItem(item, OwnsItems); }

  bool InBox(int32_t r1, int32_t c1, int32_t r2, int32_t c2) const {
    return r1 >= Top && r2 <= Bottom && c1 >= Left && c2 <= Right;
  }

  // The leaf's items go down to the quadrants; the node is an inner node from now on.
  void SplitBox() {
    int32_t midRow = 0, midCol = 0;
    CalcMidPoint(midRow, midCol);
    std::array<TItem, PendingSize> items = std::move(*Pending);
    Pending.reset();
    PendingCount = 0;
    for (TItem& item : items)
      if (item) SendNodeToQuadrant(midRow, midCol, item.release());
  }

  // The slot an item (or a box) of these bounds goes to, or null for the node's own list.
  std::unique_ptr<TQuadTreeNode>* Quadrant(int32_t midRow, int32_t midCol, int32_t r1, int32_t c1, int32_t r2,
                                           int32_t c2, int32_t& qTop, int32_t& qLeft, int32_t& qBottom,
                                           int32_t& qRight) {
    if (Top >= Bottom || Right <= Left) return nullptr;
    const bool up = r2 <= midRow, down = r1 > midRow;
    if (c2 <= midCol) {
      qLeft = Left;
      qRight = midCol;
    } else if (c1 > midCol) {
      qLeft = midCol + 1;
      qRight = Right;
    } else {
      return nullptr;
    }
    if (up) {
      qTop = Top;
      qBottom = midRow;
    } else if (down) {
      qTop = midRow + 1;
      qBottom = Bottom;
    } else {
      return nullptr;
    }
    if (c2 <= midCol) return up ? &TopLeft : &BottomLeft;
    return up ? &TopRight : &BottomRight;
  }

  void SendNodeToQuadrant(int32_t midRow, int32_t midCol, T* item) {
    int32_t qTop = 0, qLeft = 0, qBottom = 0, qRight = 0;
    std::unique_ptr<TQuadTreeNode>* slot =
        Quadrant(midRow, midCol, item->FirstRow, item->FirstCol, item->LastRow, item->LastCol, qTop, qLeft, qBottom,
                 qRight);
    if (!slot) {
      Straddling.push_back(Wrap(item));
      return;
    }
    AddOrCreate(*slot, item, qTop, qLeft, qBottom, qRight);
  }

  void AddOrCreate(std::unique_ptr<TQuadTreeNode>& slot, T* item, int32_t top, int32_t left, int32_t bottom,
                   int32_t right) {
    if (!slot) {
      slot.reset(new TQuadTreeNode(OwnsItems, item, top, left, bottom, right));
      return;
    }
    // The child's Add keeps it in place when the item lies in its box, else puts a new parent
    // above it, whose box lies in the quadrant as both the child's box and the item do.
    Add(slot, item);
  }

  // A new inner node above old, holding the item in its own list. An old box that fits no
  // quadrant (only possible with negative coordinates) raises the internal error and leaves the
  // tree as it was.
  static void NewParent(std::unique_ptr<TQuadTreeNode>& old, T* item) {
    std::unique_ptr<TQuadTreeNode> parent(new TQuadTreeNode(old->OwnsItems, item->FirstRow, item->FirstCol,
                                                            item->LastRow, item->LastCol));
    parent->Top = std::min(parent->Top, old->Top);
    parent->Left = std::min(parent->Left, old->Left);
    parent->Bottom = std::max(parent->Bottom, old->Bottom);
    parent->Right = std::max(parent->Right, old->Right);
    parent->MakeBoxPowerOf2();
    int32_t midRow = 0, midCol = 0, qTop = 0, qLeft = 0, qBottom = 0, qRight = 0;
    parent->CalcMidPoint(midRow, midCol);
    std::unique_ptr<TQuadTreeNode>* slot =
        parent->Quadrant(midRow, midCol, old->Top, old->Left, old->Bottom, old->Right, qTop, qLeft, qBottom, qRight);
    if (!slot) XlsMessages::ThrowException(XlsErr::ErrInternal);
    parent->Straddling.push_back(parent->Wrap(item));
    *slot = std::move(old);
    old = std::move(parent);
  }
};

template <class T>
class TQuadTree : public TSarvexObject {
public:
  using TCallback = typename TQuadTreeNode<T>::TCallback;

  explicit TQuadTree(bool ownsItems) : OwnsItems(ownsItems) {}
  TQuadTree(const TQuadTree&) = delete;
  TQuadTree& operator=(const TQuadTree&) = delete;

  // Inserts the item (taken over when the tree owns its items). An item whose first row or
  // column lies after its last one has no place in the grid: it is left out with a trace entry
  // (and freed when the tree owns it).
  void Add(T* item) {
    if (item->FirstRow > item->LastRow || item->FirstCol > item->LastCol) {
      TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
          SarvexError::RecoveryInvalidRange,
          u"A range whose first row or column lies after its last one was left out of the range index."));
      typename TQuadTreeNode<T>::TItem dropped(item, OwnsItems);
      return;
    }
    if (!Root) {
      Root = std::make_unique<TQuadTreeNode<T>>(OwnsItems, item);
      return;
    }
    try {
      TQuadTreeNode<T>::Add(Root, item);
    } catch (...) {
      typename TQuadTreeNode<T>::TItem dropped(item, OwnsItems);
      throw;
    }
  }

  void Clear() { Root.reset(); }

  // Calls back each item that intersects (top, left)-(bottom, right), or lies entirely inside
  // it with containedOnly: a node's own items, then its leaf items or its quadrants clockwise
  // from the top left, depth first. The callback must not change the tree.
  void Loop(int32_t top, int32_t left, int32_t bottom, int32_t right, bool containedOnly,
            const TCallback& callback) const {
    if (Root) Root->FindRectangle(top, left, bottom, right, containedOnly, callback);
  }

  // The items whose rectangles may hold the cell (the caller tests each), in path order: the
  // root's own items first, leaf items last; box gets the region around the cell where every
  // cell has the same candidates. A cell outside the root's box (or an empty tree) gives null
  // for both.
  std::unique_ptr<std::vector<T*>> Find(int32_t row, int32_t col, std::unique_ptr<TExcelRange>& box) const {
    box.reset();
    if (!Root || row < Root->Top || row > Root->Bottom || col < Root->Left || col > Root->Right) return nullptr;
    box = std::make_unique<TExcelRange>(Root->Top, Root->Left, Root->Bottom, Root->Right);
    auto result = std::make_unique<std::vector<T*>>();
    Root->FindNodes(row, col, *result, *box);
    return result;
  }

  const TQuadTreeNode<T>* Get_Root() const { return Root.get(); }

  const bool OwnsItems;

private:
  std::unique_ptr<TQuadTreeNode<T>> Root;
};

} // namespace sarvex
