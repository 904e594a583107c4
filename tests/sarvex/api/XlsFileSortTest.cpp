// Sorting the rows or columns of a range: several keys with their orders, stability, the order of
// value kinds, formulas following their rows, whole columns, and refusals before any change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Unicode.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/CellComparer.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"

using namespace sarvex;

namespace {

// A value as a short text: numbers plain, texts quoted, "T"/"F", "#" for errors, "." for empty,
// formulas as their text.
std::string Show(const TCellValue& v) {
  switch (v.Kind) {
  case TCellContentKind::Number: {
    std::string s = std::to_string(v.Value);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  }
  case TCellContentKind::StringValue: return "'" + morvaine::runtime::Utf16ToUtf8(v.Text.Value());
  case TCellContentKind::Boolean: return v.Value != 0 ? "T" : "F";
  case TCellContentKind::Error: return "#";
  case TCellContentKind::Formula: return morvaine::runtime::Utf16ToUtf8(v.Text.Value());
  default: return ".";
  }
}

// Rows of the active sheet, cells separated by spaces, rows by "|".
std::string Rows(TXlsFile& xls, int top, int bottom, int left, int right) {
  std::string out;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      int32_t xf = 0;
      out += (c > left ? " " : "") + Show(xls.GetCellValue(r, c, xf));
    }
    out += '|';
  }
  return out;
}

void SetRow(TXlsFile& xls, int row, const std::vector<TCellValue>& values, int left = 1) {
  for (size_t i = 0; i < values.size(); ++i) xls.SetCellValue(row, left + static_cast<int>(i), values[i], -1);
}

TCellValue XlsFileSortS(const char16_t* text) { return TCellValue(std::u16string(text)); }

} // namespace

TEST(XlsFileSortTest, SeveralKeysWithOrdersAndStableTies) {
  TXlsFile xls;
  xls.NewFile(1);
  // Group ascending, amount descending; the two ("b", 5) rows keep their order (x before y).
  SetRow(xls, 1, {XlsFileSortS(u"b"), 5, XlsFileSortS(u"x")});
  SetRow(xls, 2, {XlsFileSortS(u"a"), 1, XlsFileSortS(u"p")});
  SetRow(xls, 3, {XlsFileSortS(u"b"), 9, XlsFileSortS(u"q")});
  SetRow(xls, 4, {XlsFileSortS(u"a"), 7, XlsFileSortS(u"r")});
  SetRow(xls, 5, {XlsFileSortS(u"b"), 5, XlsFileSortS(u"y")});
  const int32_t keys[] = {1, 2};
  const TSortOrder orders[] = {TSortOrder::Ascending, TSortOrder::Descending};
  xls.Sort(TXlsCellRange(1, 1, 5, 3), true, keys, orders, nullptr, TSortFormulaMode::AdjustOtherSheets);
  EXPECT_EQ(Rows(xls, 1, 5, 1, 3), "'a 7 'r|'a 1 'p|'b 9 'q|'b 5 'x|'b 5 'y|");
}

TEST(XlsFileSortTest, KindsOrderAndEmptyKeysStayLastInBothOrders) {
  for (const TSortOrder order : {TSortOrder::Ascending, TSortOrder::Descending}) {
    TXlsFile xls;
    xls.NewFile(1);
    const std::vector<TCellValue> keys = {TCellValue(true), TCellValue(), XlsFileSortS(u"b"), 3, TCellValue(TVevFormulaErrorValue::ErrNA),
                                          XlsFileSortS(u"a"), 10, TCellValue(false)};
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!keys[i].IsEmpty()) xls.SetCellValue(static_cast<int>(i) + 1, 1, keys[i], -1);
      xls.SetCellValue(static_cast<int>(i) + 1, 2, TCellValue(static_cast<double>(i + 1)), -1);
    }
    const int32_t key[] = {1};
    xls.Sort(TXlsCellRange(1, 1, 8, 2), true, key, std::span(&order, 1), nullptr, TSortFormulaMode::AdjustOtherSheets);
    if (order == TSortOrder::Ascending)
      EXPECT_EQ(Rows(xls, 1, 8, 1, 1), "3|10|'a|'b|F|T|#|.|");
    else
      EXPECT_EQ(Rows(xls, 1, 8, 1, 1), "#|T|F|'b|'a|10|3|.|");
    // The empty key's row (originally row 2) is last and carried its other cell.
    int32_t xf = 0;
    EXPECT_EQ(Show(xls.GetCellValue(8, 2, xf)), "2");
  }
}

TEST(XlsFileSortTest, FormulasMoveWithTheirRowsAndReferencesFollow) {
  TXlsFile xls;
  xls.NewFile(2);
  for (int r = 1; r <= 4; ++r) {
    xls.SetCellValue(r, 1, TCellValue(double(5 - r) * 10), -1); // 40 30 20 10
    xls.SetCellValue(r, 2, TCellValue(TFormula::Create(u"=A" + morvaine::runtime::Utf8ToUtf16(std::to_string(r)) + u"*2")), -1);
  }
  xls.SetCellValue(6, 1, TCellValue(TFormula::Create(u"=A1")), -1); // the 40, below the range
  xls.SetRowHeight(6, 600);
  xls.Set_ActiveSheet(2);
  xls.SetCellValue(1, 1, TCellValue(TFormula::Create(u"=Sheet1!A1")), -1);
  xls.Set_ActiveSheet(1);
  const int32_t key[] = {1};
  xls.Sort(TXlsCellRange(1, 1, 4, 2), true, key, {}, nullptr, TSortFormulaMode::AdjustOtherSheets);
  EXPECT_EQ(Rows(xls, 1, 4, 1, 2), "10 =A1*2|20 =A2*2|30 =A3*2|40 =A4*2|");
  int32_t xf = 0;
  EXPECT_EQ(Show(xls.GetCellValue(6, 1, xf)), "=A4");
  EXPECT_EQ(xls.GetRowCount(1), 6); // the spare row is gone again
  EXPECT_EQ(xls.GetRowHeight(6), 600);
  xls.Set_ActiveSheet(2);
  EXPECT_EQ(Show(xls.GetCellValue(1, 1, xf)), "=Sheet1!A4");

  // Formula mode 1 leaves formulas of other sheets where they pointed.
  xls.Set_ActiveSheet(1);
  const TSortOrder desc = TSortOrder::Descending;
  xls.Sort(TXlsCellRange(1, 1, 4, 2), true, key, std::span(&desc, 1), nullptr, TSortFormulaMode::KeepOtherSheets);
  EXPECT_EQ(Show(xls.GetCellValue(6, 1, xf)), "=A1");
  xls.Set_ActiveSheet(2);
  EXPECT_EQ(Show(xls.GetCellValue(1, 1, xf)), "=Sheet1!A4");
}

TEST(XlsFileSortTest, ColumnsSortByKeyRows) {
  TXlsFile xls;
  xls.NewFile(1);
  SetRow(xls, 1, {3, 1, 2});
  SetRow(xls, 2, {XlsFileSortS(u"c"), XlsFileSortS(u"a"), XlsFileSortS(u"b")});
  SetRow(xls, 3, {99}); // outside the range: stays
  xls.Sort(TXlsCellRange(1, 1, 2, 3), false, {}, {}, nullptr, TSortFormulaMode::AdjustOtherSheets);
  EXPECT_EQ(Rows(xls, 1, 3, 1, 3), "1 2 3|'a 'b 'c|99 . .|");
}

TEST(XlsFileSortTest, WholeColumnsAreClippedToTheStoredRows) {
  TXlsFile xls;
  xls.NewFile(1);
  SetRow(xls, 1, {2, XlsFileSortS(u"two")});
  SetRow(xls, 2, {1, XlsFileSortS(u"one")});
  SetRow(xls, 3, {3, XlsFileSortS(u"three")});
  xls.SetCellValue(2, 4, TCellValue(7.0), -1); // beside the range: untouched
  const int32_t key[] = {1};
  xls.Sort(TXlsCellRange(1, 1, TVevConsts::Get_Max_Rows() + 1, 2), true, key, {}, nullptr,
           TSortFormulaMode::AdjustOtherSheets);
  EXPECT_EQ(Rows(xls, 1, 3, 1, 4), "1 'one . .|2 'two . 7|3 'three . .|");
  EXPECT_EQ(xls.GetRowCount(1), 3);
}

TEST(XlsFileSortTest, WithoutKeysAtMostEightLinesAreKeys) {
  TXlsFile xls;
  xls.NewFile(1);
  // Equal in the first 8 columns: the 9th and 10th do not decide, the order stays.
  for (int c = 1; c <= 10; ++c) {
    xls.SetCellValue(1, c, TCellValue(c <= 8 ? 1.0 : 9.0), -1);
    xls.SetCellValue(2, c, TCellValue(1.0), -1);
  }
  xls.Sort(TXlsCellRange(1, 1, 2, 10), true, {}, {}, nullptr, TSortFormulaMode::AdjustOtherSheets);
  EXPECT_EQ(Rows(xls, 1, 1, 9, 10), "9 9|");
  // A difference in the 8th column does.
  xls.SetCellValue(1, 8, TCellValue(2.0), -1);
  xls.Sort(TXlsCellRange(1, 1, 2, 10), true, {}, {}, nullptr, TSortFormulaMode::AdjustOtherSheets);
  EXPECT_EQ(Rows(xls, 2, 2, 8, 10), "2 9 9|");
}

TEST(XlsFileSortTest, CallerComparer) {
  // Texts by length, whatever their letters.
  struct TByLength : TCellComparer {
    TByLength() : TCellComparer(false) {}
    int32_t Compare(const TCellValue& a, const TCellValue& b) const override {
      return static_cast<int32_t>(a.Text.Value().size()) - static_cast<int32_t>(b.Text.Value().size());
    }
  } byLength;
  TXlsFile xls;
  xls.NewFile(1);
  for (int r = 1; r <= 3; ++r) xls.SetCellValue(r, 1, XlsFileSortS(r == 1 ? u"ccc" : r == 2 ? u"a" : u"bb"), -1);
  xls.Sort(TXlsCellRange(1, 1, 3, 1), true, {}, {}, &byLength, TSortFormulaMode::AdjustOtherSheets);
  EXPECT_EQ(Rows(xls, 1, 3, 1, 1), "'a|'bb|'ccc|");
}

TEST(XlsFileSortTest, RefusesBeforeAnyChange) {
  TXlsFile xls;
  xls.NewFile(1);
  SetRow(xls, 1, {1, XlsFileSortS(u"x")});
  SetRow(xls, 2, {2});
  SetRow(xls, 3, {3});
  xls.MergeCells(1, 2, 2, 2); // B1:B2 spans two rows of the range
  // Already in order: nothing moves, so nothing is refused.
  EXPECT_NO_THROW(xls.Sort(TXlsCellRange(1, 1, 3, 2), true, {}, {}, nullptr, TSortFormulaMode::AdjustOtherSheets));
  const TSortOrder desc = TSortOrder::Descending;
  try {
    xls.Sort(TXlsCellRange(1, 1, 3, 2), true, {}, std::span(&desc, 1), nullptr, TSortFormulaMode::AdjustOtherSheets);
    FAIL() << "a sort tearing a merged area was not refused";
  } catch (const ESarvexException& e) {
    EXPECT_NE(std::string(e.what()).find("merged cells"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Rows(xls, 1, 4, 1, 2), "1 'x|2 .|3 .|. .|");
  EXPECT_EQ(xls.GetRowCount(1), 3);

  // Bad keys and ranges raise the range messages.
  const int32_t badKey[] = {0};
  EXPECT_THROW(xls.Sort(TXlsCellRange(1, 1, 3, 1), true, badKey, {}, nullptr, TSortFormulaMode::AdjustOtherSheets),
               ESarvexException);
  EXPECT_THROW(xls.Sort(TXlsCellRange(0, 1, 3, 1), true, {}, {}, nullptr, TSortFormulaMode::AdjustOtherSheets),
               ESarvexException);
}

TEST(XlsFileSortTest, ArrayFormulasMoveWithinOneRowAndAreRefusedAcrossRows) {
  auto array = [](const char16_t* text, int rows, int cols) {
    return TCellValue(TFormula::Create(text, {}, TFormulaSpan::Create(rows, cols, true)));
  };
  TXlsFile xls;
  xls.NewFile(1);
  SetRow(xls, 1, {3});
  SetRow(xls, 2, {1});
  SetRow(xls, 3, {2});
  xls.SetCellValue(1, 2, array(u"{=A1*2}", 1, 2), -1); // B1:C1, one row
  const int32_t key[] = {1};
  xls.Sort(TXlsCellRange(1, 1, 3, 3), true, key, {}, nullptr, TSortFormulaMode::AdjustOtherSheets);
  EXPECT_EQ(Rows(xls, 1, 3, 1, 3), "1 . .|2 . .|3 {=A3*2} {=A3*2}|");

  // Over two rows (B1:B2) it cannot follow single rows.
  xls.SetCellValue(1, 2, array(u"{=A1:A2*2}", 2, 1), -1);
  const std::string before = Rows(xls, 1, 3, 1, 3);
  const TSortOrder desc = TSortOrder::Descending;
  try {
    xls.Sort(TXlsCellRange(1, 1, 3, 3), true, key, std::span(&desc, 1), nullptr, TSortFormulaMode::AdjustOtherSheets);
    FAIL() << "a sort tearing an array formula was not refused";
  } catch (const ESarvexException& e) {
    EXPECT_NE(std::string(e.what()).find("array formulas"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Rows(xls, 1, 3, 1, 3), before);
}
