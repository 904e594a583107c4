// The range index: where items land as leaves fill, split and grow upwards, what a rectangle
// query finds and in which order, who frees the items, and rectangles that fit no grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "sarvex/core/SarvexTrace.h"
#include "sarvex/records/ExcelRange.h"
#include "sarvex/workbook/QuadTree.h"

using namespace sarvex;

namespace {

// An item that counts its destruction.
class TItem : public TExcelRange {
public:
  TItem(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t* freed = nullptr)
      : TExcelRange(r1, c1, r2, c2), Freed(freed) {}
  ~TItem() override {
    if (Freed) ++*Freed;
  }
  int32_t* Freed;
};

using TNode = TQuadTreeNode<TItem>;

struct TBox {
  int32_t Top, Left, Bottom, Right;
};
void ExpectBox(const TNode& n, TBox b) {
  EXPECT_EQ(n.Top, b.Top);
  EXPECT_EQ(n.Left, b.Left);
  EXPECT_EQ(n.Bottom, b.Bottom);
  EXPECT_EQ(n.Right, b.Right);
}

std::vector<const TItem*> Found(const TQuadTree<TItem>& tree, int32_t r1, int32_t c1, int32_t r2, int32_t c2,
                                bool containedOnly) {
  std::vector<const TItem*> hits;
  tree.Loop(r1, c1, r2, c2, containedOnly, [&](TItem& item) { hits.push_back(&item); });
  return hits;
}

struct TCollect : ISarvexTraceListener {
  std::vector<SarvexError> Kinds;
  void OnError(const TSarvexErrorInfo& e) override { Kinds.push_back(e.ErrorKind()); }
};

} // namespace

TEST(QuadTree, PowerOfTwoBoxesFollowTheExamples) {
  for (const auto& [v, expected] : std::vector<std::pair<int64_t, int64_t>>{{1, 1}, {2, 2}, {3, 4}, {21, 32}})
    EXPECT_EQ(TNode::RoundUpToPowerOf2(v), expected) << v;
  struct TCase {
    TBox In, Out;
  };
  const TCase cases[] = {
      {{3, 10, 5, 30}, {0, 0, 31, 31}},
      {{30, 0, 33, 0}, {0, 0, 63, 63}},
      {{5, 5, 6, 6}, {4, 4, 7, 7}},
      {{9, 9, 9, 9}, {9, 9, 9, 9}},
  };
  for (const TCase& c : cases) {
    TItem item(c.In.Top, c.In.Left, c.In.Bottom, c.In.Right);
    TNode node(false, &item);
    node.MakeBoxPowerOf2();
    ExpectBox(node, c.Out);
  }
}

TEST(QuadTree, NineItemsStayInTheRootLeafAndTheTenthSplitsIt) {
  std::vector<std::unique_ptr<TItem>> items;
  TQuadTree<TItem> tree(false);
  EXPECT_TRUE(Found(tree, 0, 0, 100, 100, false).empty());
  // Nine cells around rows 3-5 and columns 10-30; the bounding box is the leaf's box.
  const TBox cells[] = {{3, 10, 3, 10}, {3, 30, 3, 30}, {5, 10, 5, 10}, {5, 30, 5, 30}, {4, 12, 4, 12},
                        {4, 20, 4, 20}, {3, 14, 5, 17}, {3, 16, 3, 16}, {5, 18, 5, 18}};
  for (const TBox& b : cells) {
    items.push_back(std::make_unique<TItem>(b.Top, b.Left, b.Bottom, b.Right));
    tree.Add(items.back().get());
  }
  const TNode* root = tree.Get_Root();
  ASSERT_TRUE(root->Pending);
  EXPECT_EQ(root->PendingCount, 9);
  ExpectBox(*root, {3, 10, 5, 30});

  // The tenth: the box becomes rows and columns 0-31, middle 15; items left of column 16 go to the
  // top left, right of it to the top right, and the one across column 15/16 stays at the node.
  items.push_back(std::make_unique<TItem>(4, 25, 4, 25));
  tree.Add(items.back().get());
  root = tree.Get_Root();
  EXPECT_FALSE(root->Pending);
  ExpectBox(*root, {0, 0, 31, 31});
  ASSERT_EQ(root->Straddling.size(), 1u);
  EXPECT_EQ(root->Straddling[0].get(), items[6].get());
  ASSERT_TRUE(root->TopLeft && root->TopRight);
  EXPECT_FALSE(root->BottomLeft || root->BottomRight);
  ExpectBox(*root->TopLeft, {0, 0, 15, 15});
  EXPECT_EQ(root->TopLeft->PendingCount, 3);
  EXPECT_EQ(root->TopRight->PendingCount, 6);

  // Every item is found once; the query order is the node's own list, then the quadrants.
  const auto all = Found(tree, 0, 0, 100, 100, false);
  EXPECT_EQ(all.size(), items.size());
  EXPECT_EQ(all.front(), items[6].get());
}

TEST(QuadTree, TenItemsInOneCellStayInTheRootsOwnList) {
  std::vector<std::unique_ptr<TItem>> items;
  TQuadTree<TItem> tree(false);
  for (int i = 0; i < 12; ++i) {
    items.push_back(std::make_unique<TItem>(7, 7, 7, 7));
    tree.Add(items.back().get());
  }
  const TNode* root = tree.Get_Root();
  ExpectBox(*root, {7, 7, 7, 7});
  EXPECT_EQ(root->Straddling.size(), 12u);
  EXPECT_EQ(Found(tree, 7, 7, 7, 7, true).size(), 12u);
}

TEST(QuadTree, AnItemOutsideTheRootMakesANewRootHoldingIt) {
  std::vector<std::unique_ptr<TItem>> items;
  TQuadTree<TItem> tree(false);
  for (int i = 0; i < 10; ++i) {
    items.push_back(std::make_unique<TItem>(i, i, i, i));
    tree.Add(items.back().get());
  }
  const TNode* oldRoot = tree.Get_Root();
  ExpectBox(*oldRoot, {0, 0, 15, 15});
  // Fits the new root's bottom-right quadrant, yet is kept in the new root's own list.
  items.push_back(std::make_unique<TItem>(20, 20, 20, 20));
  tree.Add(items.back().get());
  const TNode* root = tree.Get_Root();
  ExpectBox(*root, {0, 0, 31, 31});
  EXPECT_EQ(root->TopLeft.get(), oldRoot);
  ASSERT_EQ(root->Straddling.size(), 1u);
  EXPECT_EQ(root->Straddling[0].get(), items.back().get());
  EXPECT_EQ(Found(tree, 0, 0, 40, 40, false).size(), 11u);
  // The old root's top-left quadrant is rows and columns 0-7: a query that only touches its
  // corner still finds the item there.
  EXPECT_EQ(Found(tree, 7, 7, 9, 9, false).size(), 3u);
}

TEST(QuadTree, QueriesTouchEdgesAndTellContainedFromCrossing) {
  std::vector<std::unique_ptr<TItem>> items;
  TQuadTree<TItem> tree(false);
  // Enough items for inner nodes, so that boxes are tested on their edges.
  for (int i = 0; i < 20; ++i) {
    items.push_back(std::make_unique<TItem>(i * 4, 0, i * 4 + 1, 1));
    tree.Add(items.back().get());
  }
  // Rows 8-9 and 12-13 share only an edge row with the query's rows 9-12: both are found.
  const auto touching = Found(tree, 9, 1, 12, 5, false);
  ASSERT_EQ(touching.size(), 2u);
  // With contained-only the item that crosses row 9 is not reported.
  const auto inside = Found(tree, 9, 0, 13, 5, true);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0], items[3].get());
  EXPECT_TRUE(Found(tree, 200, 0, 300, 5, false).empty());
}

TEST(QuadTree, ClearingFreesItemsOnlyWhenTheTreeOwnsThem) {
  int32_t freed = 0;
  std::vector<std::unique_ptr<TItem>> kept;
  {
    TQuadTree<TItem> tree(false);
    for (int i = 0; i < 15; ++i) {
      kept.push_back(std::make_unique<TItem>(i, 0, i, 3, &freed));
      tree.Add(kept.back().get());
    }
    tree.Clear();
    EXPECT_EQ(freed, 0);
  }
  EXPECT_EQ(freed, 0);
  kept.clear();
  freed = 0;
  {
    TQuadTree<TItem> tree(true);
    for (int i = 0; i < 15; ++i) tree.Add(new TItem(i, i, i + 2, i + 2, &freed));
    tree.Clear();
    EXPECT_EQ(freed, 15);
    tree.Add(new TItem(1, 1, 1, 1, &freed));
  }
  EXPECT_EQ(freed, 16);
}

TEST(QuadTree, AReversedRectangleIsLeftOutWithATraceEntry) {
  TCollect listener;
  TSarvexTrace::TListenerScope scope(listener);
  int32_t freed = 0;
  TQuadTree<TItem> owning(true);
  owning.Add(new TItem(5, 5, 2, 2, &freed)); // reversed both ways: no power-of-two box exists
  owning.Add(new TItem(5, 1, 2, 3, &freed)); // reversed rows only
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(owning.Get_Root(), nullptr);
  ASSERT_EQ(listener.Kinds.size(), 2u);
  EXPECT_EQ(listener.Kinds[0], SarvexError::RecoveryInvalidRange);

  TItem ok(1, 1, 1, 1);
  TItem reversed(3, 3, 1, 1);
  TQuadTree<TItem> tree(false);
  tree.Add(&ok);
  tree.Add(&reversed);
  EXPECT_EQ(Found(tree, 0, 0, 10, 10, false).size(), 1u);
}

// ---- finding the candidates of one cell

namespace {
struct TFind {
  std::unique_ptr<std::vector<TItem*>> Items;
  std::unique_ptr<TExcelRange> Box;
};
TFind FindCell(const TQuadTree<TItem>& tree, int32_t row, int32_t col) {
  TFind f;
  f.Items = tree.Find(row, col, f.Box);
  return f;
}
void ExpectRange(const TExcelRange& r, TBox b) {
  EXPECT_EQ(r.FirstRow, b.Top);
  EXPECT_EQ(r.FirstCol, b.Left);
  EXPECT_EQ(r.LastRow, b.Bottom);
  EXPECT_EQ(r.LastCol, b.Right);
}
} // namespace

TEST(QuadTree, FindingACellOutsideTheTreeGivesNeitherListNorBox) {
  TQuadTree<TItem> tree(true);
  TFind f = FindCell(tree, 0, 0);
  EXPECT_FALSE(f.Items);
  EXPECT_FALSE(f.Box);
  // A leaf root's box is the union of its items, not an aligned square.
  tree.Add(new TItem(3, 10, 5, 12));
  tree.Add(new TItem(4, 20, 4, 21));
  f = FindCell(tree, 4, 15);
  ASSERT_TRUE(f.Items && f.Box);
  EXPECT_EQ(f.Items->size(), 2u);
  ExpectRange(*f.Box, {3, 10, 5, 21});
  for (const auto& [r, c] : std::vector<std::pair<int32_t, int32_t>>{{2, 15}, {6, 15}, {4, 9}, {4, 22}}) {
    f = FindCell(tree, r, c);
    EXPECT_FALSE(f.Items) << r << "," << c;
    EXPECT_FALSE(f.Box) << r << "," << c;
  }
}

TEST(QuadTree, FindingACellWalksOnePathAndNarrowsTheBox) {
  TQuadTree<TItem> tree(true);
  // Nine cells in the top-left corner, a tenth far off: the root becomes rows and columns 0-31.
  for (int i = 0; i < 9; ++i) tree.Add(new TItem(i % 3, i / 3, i % 3, i / 3));
  TItem* crossing = new TItem(10, 10, 20, 20);
  tree.Add(crossing);
  const TNode* root = tree.Get_Root();
  ExpectBox(*root, {0, 0, 31, 31});
  ASSERT_EQ(root->Straddling.size(), 1u);
  // Every cell of the root's box sees the straddling item first.
  for (const auto& [r, c] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {31, 31}, {0, 31}, {31, 0}, {15, 16}}) {
    TFind f = FindCell(tree, r, c);
    ASSERT_TRUE(f.Items) << r << "," << c;
    EXPECT_EQ(f.Items->front(), crossing) << r << "," << c;
  }
  // A quadrant without a child: the box is that quadrant.
  TFind f = FindCell(tree, 20, 3);
  EXPECT_EQ(f.Items->size(), 1u);
  ExpectRange(*f.Box, {16, 0, 31, 15});
  // The top-left leaf gives its items after the root's.
  f = FindCell(tree, 1, 1);
  EXPECT_EQ(f.Items->size(), 10u);
  ExpectRange(*f.Box, {0, 0, 15, 15});
}

TEST(QuadTree, EveryCellOfTheBoxGetsTheSameCandidatesCoveringItsItems) {
  // A fixed pseudo-random layout of 300 rectangles over a 200 x 60 grid.
  TQuadTree<TItem> tree(false);
  std::vector<std::unique_ptr<TItem>> items;
  uint32_t seed = 12345;
  const auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % n);
  };
  for (int i = 0; i < 300; ++i) {
    const int32_t r = next(200), c = next(60);
    items.push_back(std::make_unique<TItem>(r, c, r + next(i % 7 == 0 ? 40 : 4), c + next(i % 11 == 0 ? 30 : 3)));
    tree.Add(items.back().get());
  }
  for (int probe = 0; probe < 200; ++probe) {
    const int32_t row = next(260), col = next(100);
    TFind f = FindCell(tree, row, col);
    if (!f.Items) {
      for (const auto& item : items) EXPECT_FALSE(item->Contains(row, col));
      continue;
    }
    ASSERT_TRUE(f.Box->Contains(row, col));
    for (const auto& item : items)
      if (item->Contains(row, col))
        EXPECT_NE(std::find(f.Items->begin(), f.Items->end(), item.get()), f.Items->end()) << row << "," << col;
    // The box's corners take the same path.
    for (const auto& [r, c] : std::vector<std::pair<int32_t, int32_t>>{{f.Box->FirstRow, f.Box->FirstCol},
                                                                        {f.Box->LastRow, f.Box->LastCol}}) {
      TFind g = FindCell(tree, r, c);
      ASSERT_TRUE(g.Items);
      EXPECT_EQ(*g.Items, *f.Items);
    }
  }
}
