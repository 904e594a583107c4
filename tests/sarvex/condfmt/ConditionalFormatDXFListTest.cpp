// The conditional formats of a sheet: one priority sequence over all rules, extension rules paired
// with base rules by identifier, copies, and what inserting, deleting, copying and moving cells
// does to ranges and formulas, every format or none.
#include "sarvex/condfmt/ConditionalFormatDXFList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Unicode.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/formula/BaseParsedToken.h"
#include "sarvex/formula/ParsedTokenList.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_ConditionalFormatDXFListTest {

namespace {

using K = TConditionalFormatKind;

std::unique_ptr<TRangeValuesList> Ranges(std::initializer_list<TXlsCellRange> ranges) {
  auto list = TConditionalFormatDXF::NewRangeList();
  for (const TXlsCellRange& r : ranges) list->AddForced(std::make_unique<TExcelRange>(r.Top, r.Left, r.Bottom, r.Right));
  return list;
}

// Relative references of the formula are seen from (anchorRow, anchorCol), as a file's are from
// the top-left cell of the format.
std::unique_ptr<TConditionalFormatRuleDXF> CellIs(const std::u16string& formula, int32_t priority = 1,
                                                  std::u16string id = u"", int32_t anchorRow = 0,
                                                  int32_t anchorCol = 0) {
  return TConditionalFormatRuleDXF::CreateCellIs(std::move(id), 0, priority, false, nullptr,
                                                 TConditionType::GreaterThan, formula, u"", anchorRow, anchorCol,
                                                 false);
}

std::unique_ptr<TConditionalFormatRuleDXF> Plain(K kind, int32_t priority, std::u16string id = u"") {
  return std::make_unique<TConditionalFormatRuleDXF>(kind, std::move(id), -1, priority, false);
}

std::unique_ptr<TConditionalFormatDXF> Format(std::unique_ptr<TConditionalFormatRuleDXF> rule,
                                              std::initializer_list<TXlsCellRange> ranges) {
  TConditionalFormatRuleArray rules;
  rules.push_back(std::move(rule));
  return std::make_unique<TConditionalFormatDXF>(false, std::move(rules), Ranges(ranges));
}

// The ranges of a format as "r1,c1:r2,c2 ..." (0-based).
std::string RangesOf(const TConditionalFormatDXF& f) {
  std::string text;
  for (const TXlsCellRange& r : f.Ranges->GetXlsCellRanges(false))
    text += (text.empty() ? "" : " ") + std::to_string(r.Top) + "," + std::to_string(r.Left) + ":" +
            std::to_string(r.Bottom) + "," + std::to_string(r.Right);
  return text;
}

std::string Formula1At(const TConditionalFormatDXF& f) {
  return morvaine::runtime::Utf16ToUtf8(
      f.Rules[0]->Formula1Text(nullptr, f.AllRange.FirstRow, f.AllRange.FirstCol, true));
}

// A token that claims to be a cell reference but is none: no adjustment can follow it.
class TFakeRefToken : public TBaseParsedToken {
public:
  TFakeRefToken() : TBaseParsedToken(0) {}
  int32_t Get_GetId() const override { return 0x44; }
  TBaseParsedToken* MemberwiseClone() const override { return new TFakeRefToken(); }
};

struct TSheetFixture {
  TWorkbookGlobals Globals;
  TSheetInfo Info{0, 0, 0, &Globals, &Globals, nullptr, nullptr, false};
};

} // namespace

TEST(ConditionalFormatDXFList, FixPrioritiesKeepsFormatOrderAmongEqualsAndLeavesGaps) {
  struct TCase {
    std::vector<std::vector<int32_t>> In, Out;
  };
  const TCase cases[] = {
      {{{0, 0, 5}}, {{1, 2, 5}}},
      // The earlier format's rule keeps the shared number; the rest move up only where needed.
      {{{3}, {3, 4}}, {{3}, {4, 5}}},
      {{{7, 2}, {2, 9}}, {{7, 2}, {3, 9}}},
      {{{-4}, {-4}}, {{1}, {2}}},
  };
  for (const TCase& c : cases) {
    TConditionalFormatDXFList list;
    for (const auto& priorities : c.In) {
      TConditionalFormatRuleArray rules;
      for (const int32_t p : priorities) rules.push_back(Plain(K::UniqueValues, p));
      list.Add(std::make_unique<TConditionalFormatDXF>(false, std::move(rules), Ranges({{0, 0, 0, 0}})));
    }
    EXPECT_TRUE(list.PrioritiesDirty);
    list.FixPriorities();
    EXPECT_FALSE(list.PrioritiesDirty);
    for (size_t f = 0; f < c.Out.size(); ++f)
      for (size_t r = 0; r < c.Out[f].size(); ++r)
        EXPECT_EQ(list.Get_Item(static_cast<int32_t>(f))->Rules[r]->Priority, c.Out[f][r]) << f << "/" << r;
  }
  // A clean list is left alone.
  TConditionalFormatDXFList list;
  list.Add(Format(Plain(K::UniqueValues, 0), {{0, 0, 0, 0}}));
  list.PrioritiesDirty = false;
  list.FixPriorities();
  EXPECT_EQ(list.Get_Item(0)->Rules[0]->Priority, 0);
}

TEST(ConditionalFormatDXFList, ExtensionRulesJoinTheirBaseRuleByIdentifierInAnyCase) {
  TConditionalFormatDXFList list;
  TConditionalFormatRuleArray base;
  base.push_back(Plain(K::TopN, 1, u"{00000000-AAAA-0000-0000-000000000001}"));
  list.AddIds(base);
  list.Add(std::make_unique<TConditionalFormatDXF>(false, std::move(base), Ranges({{0, 0, 9, 0}})));

  TConditionalFormatRuleArray extension;
  extension.push_back(Plain(K::TopN, 1, u"{00000000-aaaa-0000-0000-000000000001}"));
  extension.push_back(Plain(K::TopN, 2, u"{00000000-BBBB-0000-0000-000000000002}"));
  list.Mix(list, true, Ranges({{2, 2, 4, 4}}), extension);
  // The matching rule merged away; the other forms a format of its own over the section's ranges.
  EXPECT_FALSE(extension[0]);
  ASSERT_EQ(list.Get_Count(), 2);
  const TConditionalFormatDXF& added = *list.Get_Item(1);
  EXPECT_TRUE(added.Pivot);
  ASSERT_EQ(added.Rules.size(), 1u);
  EXPECT_EQ(added.Rules[0]->Priority, 2);
  EXPECT_EQ(RangesOf(added), "2,2:4,4");
  EXPECT_EQ(added.AllRange.FirstRow, 2);

  // A section whose rules all merged adds nothing.
  TConditionalFormatRuleArray again;
  again.push_back(Plain(K::TopN, 1, u"{00000000-AAAA-0000-0000-000000000001}"));
  list.Mix(list, false, Ranges({{7, 7, 7, 7}}), again);
  EXPECT_EQ(list.Get_Count(), 2);
  list.ClearIds();
  EXPECT_FALSE(list.IdIndex);
}

TEST(ConditionalFormatDXFList, CopiesAppendClonesAndRefuseTheListItself) {
  TConditionalFormatDXFList source;
  source.Add(Format(CellIs(u"=$A$1", 4, u"{ID}"), {{1, 1, 3, 1}}));
  source.PrioritiesDirty = false;
  try {
    source.CopyFrom(source, nullptr);
    FAIL() << "copying a list into itself";
  } catch (const ESarvexXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), XlsErr::ErrInternal);
  }
  EXPECT_EQ(source.Get_Count(), 1);

  TConditionalFormatDXFList target;
  target.Add(Format(Plain(K::UniqueValues, 1), {{0, 0, 0, 0}}));
  target.CopyFrom(source, nullptr);
  ASSERT_EQ(target.Get_Count(), 2);
  EXPECT_FALSE(target.PrioritiesDirty);
  EXPECT_TRUE(target.IndexDirty);
  const TConditionalFormatDXF& copy = *target.Get_Item(1);
  EXPECT_EQ(RangesOf(copy), "1,1:3,1");
  EXPECT_EQ(Formula1At(copy), "$A$1");
  // The copy takes the identifier; the two never share one.
  EXPECT_EQ(copy.Rules[0]->Id, u"{ID}");
  EXPECT_TRUE(source.Get_Item(0)->Rules[0]->Id.empty());
  EXPECT_NE(copy.Rules[0]->Formula1.get(), source.Get_Item(0)->Rules[0]->Formula1.get());
}

TEST(ConditionalFormatDXFList, InsertedAndDeletedRowsMoveRangesAndFormulas) {
  TSheetFixture s;
  TConditionalFormatDXFList list;
  // B3:B5 compares each cell with $D$1 and the cell to its left.
  list.Add(Format(CellIs(u"=B3>$D$1+A3", 1, u"", 2, 1), {{2, 1, 4, 1}}));
  list.Add(Format(CellIs(u"=$A$10"), {{9, 0, 9, 3}}));
  // Two whole rows inserted above row 2 (0-based 1).
  list.InsertAndCopyRange(TXlsCellRange(1, 0, 1, 16383), 1, 0, 2, 0, 2, 2, s.Info);
  EXPECT_EQ(RangesOf(*list.Get_Item(0)), "4,1:6,1");
  EXPECT_EQ(Formula1At(*list.Get_Item(0)), "B5>$D$1+A5");
  EXPECT_EQ(RangesOf(*list.Get_Item(1)), "11,0:11,3");
  EXPECT_EQ(Formula1At(*list.Get_Item(1)), "$A$12");

  // Deleting the rows of the second format removes it; the first shrinks.
  list.DeleteRange(TXlsCellRange(5, 0, 11, 16383), 1, 0, s.Info);
  ASSERT_EQ(list.Get_Count(), 1);
  EXPECT_EQ(RangesOf(*list.Get_Item(0)), "4,1:4,1");

  // A format left without ranges has the zero box.
  TConditionalFormatDXF& f = *list.Get_Item(0);
  bool empty = false;
  f.DeleteRange(TXlsCellRange(4, 0, 4, 16383), 1, 0, s.Info, empty);
  EXPECT_TRUE(empty);
  EXPECT_EQ(f.AllRange.FirstRow + f.AllRange.LastRow + f.AllRange.FirstCol + f.AllRange.LastCol, 0);
}

TEST(ConditionalFormatDXFList, MovedCellsTakeTheirFormatsAlong) {
  TSheetFixture s;
  TConditionalFormatDXFList list;
  list.Add(Format(CellIs(u"=C3>$C$3", 1, u"", 2, 2), {{2, 2, 3, 3}}));
  list.MoveRange(TXlsCellRange(0, 0, 5, 5), 10, 20, s.Info);
  EXPECT_EQ(RangesOf(*list.Get_Item(0)), "12,22:13,23");
  EXPECT_EQ(Formula1At(*list.Get_Item(0)), "W13>$W$13");
}

TEST(ConditionalFormatDXFList, CopiedStatisticRulesFormAFormatOfTheirOwn) {
  TSheetFixture s;
  struct TCase {
    const char* Name;
    K Kind;
    int32_t DestRow;
    int32_t InsertMode;
    int32_t Count;           // formats afterwards
    const char* FirstRanges; // of format 0
  };
  // Source rows 0-3 of column A, where the format covers A1:A4; one copy inserted at row 10 (or
  // inside the source at row 1, which the shifting insert allows).
  const TCase cases[] = {
      {"top N outside", K::TopN, 10, 4, 2, "10,0:13,0"},
      {"cell-is outside", K::CellIs, 10, 4, 1, "0,0:3,0 10,0:13,0"},
      {"top N inside", K::TopN, 1, 4, 1, "0,0:7,0"},
  };
  for (const TCase& c : cases) {
    TConditionalFormatDXFList list;
    auto rule = c.Kind == K::CellIs ? CellIs(u"=A1") : Plain(c.Kind, 3, u"{X}");
    list.Add(Format(std::move(rule), {{0, 0, 3, 0}}));
    list.PrioritiesDirty = false;
    list.InsertAndCopyRange(TXlsCellRange(0, 0, 3, 0), c.DestRow, 0, 1, 0, 1, c.InsertMode, s.Info);
    ASSERT_EQ(list.Get_Count(), c.Count) << c.Name;
    EXPECT_EQ(RangesOf(*list.Get_Item(0)), c.FirstRanges) << c.Name;
    if (c.Count == 2) {
      // The copy stands in front of its source with the same priority until renumbered, and
      // took the identifier.
      EXPECT_EQ(RangesOf(*list.Get_Item(1)), "0,0:3,0") << c.Name;
      EXPECT_EQ(list.Get_Item(0)->Rules[0]->Id, u"{X}");
      EXPECT_TRUE(list.Get_Item(1)->Rules[0]->Id.empty());
      EXPECT_TRUE(list.PrioritiesDirty);
      list.FixPriorities();
      EXPECT_EQ(list.Get_Item(0)->Rules[0]->Priority, 3);
      EXPECT_EQ(list.Get_Item(1)->Rules[0]->Priority, 4);
    }
  }
}

TEST(ConditionalFormatDXFList, AFailingRangeOperationLeavesEveryFormatAsItWas) {
  TSheetFixture s;
  TConditionalFormatDXFList list;
  list.Add(Format(CellIs(u"=$A$5"), {{4, 0, 4, 0}}));
  auto bad = Plain(K::Expression, 2);
  TParsedTokenList::TTokenArray tokens{new TFakeRefToken()};
  bad->Formula1 = std::make_unique<TParsedTokenList>(std::move(tokens));
  list.Add(Format(std::move(bad), {{6, 0, 6, 0}}));
  list.IndexDirty = false;
  const TConditionalFormatDXF* first = list.Get_Item(0);

  const auto expectUnchanged = [&] {
    ASSERT_EQ(list.Get_Count(), 2);
    EXPECT_EQ(list.Get_Item(0), first);
    EXPECT_EQ(RangesOf(*first), "4,0:4,0");
    EXPECT_EQ(Formula1At(*first), "$A$5");
    EXPECT_EQ(RangesOf(*list.Get_Item(1)), "6,0:6,0");
    EXPECT_FALSE(list.IndexDirty);
  };
  const auto expectBadCF = [](auto&& operation) {
    try {
      operation();
      FAIL() << "the operation went through";
    } catch (const ESarvexXlsAdapterException& e) {
      EXPECT_EQ(e.ErrorCode(), XlsErr::ErrBadCF);
      EXPECT_STREQ(e.what(), "Bad Conditional format. Token Id: 0x44");
    }
  };
  const TXlsCellRange rows(0, 0, 0, 16383);
  expectBadCF([&] { list.InsertAndCopyRange(rows, 0, 0, 1, 0, 2, 2, s.Info); });
  expectUnchanged();
  expectBadCF([&] { list.DeleteRange(rows, 1, 0, s.Info); });
  expectUnchanged();
  expectBadCF([&] { list.MoveRange(TXlsCellRange(0, 0, 10, 0), 0, 3, s.Info); });
  expectUnchanged();
}

} // namespace file_ConditionalFormatDXFListTest
