// The outline of the active sheet: levels of rows and columns, nodes and their collapsed state,
// showing the outline to a level, opening and closing one group, the outline settings, and
// subtotals that build an outline.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MissingRequirement.h"
#include "TestPaths.h"
#include "../core/ErrorOf.h"
#include "runtime/Stream.h"
#include "runtime/Unicode.h"
#include "sarvex/core/Formula.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/core/SarvexException.h"

using namespace sarvex;
using sarvex::test::ErrorOf;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_XlsFileOutlineTest {

namespace {

// A new workbook with one sheet whose rows (from row 1) have these outline levels.
void WithRowLevels(TXlsFile& xls, const std::vector<int32_t>& levels) {
  xls.NewFile(1);
  for (size_t i = 0; i < levels.size(); ++i) {
    const auto row = static_cast<int32_t>(i + 1);
    xls.SetCellValue(row, 1, TCellValue(static_cast<double>(row)), -1);
    xls.SetRowOutlineLevel(row, levels[i]);
  }
}

// "v" for a shown row, "h" for a hidden one.
std::string Shown(TXlsFile& xls, int32_t first, int32_t last) {
  std::string s;
  for (int32_t row = first; row <= last; ++row) s += xls.GetRowHidden(row) ? 'h' : 'v';
  return s;
}

void Reopen(TXlsFile& xls, TFileFormats format) {
  TMemoryStream out;
  xls.Save(out, format);
  const std::vector<uint8_t> bytes(out.Memory().begin(), out.Memory().end());
  TReadOnlyMemoryStream in(bytes);
  xls.Open(in);
}

void Prepare(TXlsFile& xls) {
  xls.XlsxReader = &BuiltInXlsxReader();
  xls.XlsxWriter = &BuiltInXlsxWriter();
}

} // namespace

TEST(XlsFileOutlineTest, LevelsOfRowsAndColumnsAreCheckedSetAndKeptByBothFormats) {
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(1);
  xls.SetRowOutlineLevel(2, 4, 3);
  xls.SetRowOutlineLevel(3, 3, 0);
  xls.SetRowOutlineLevel(6, 5, 2); // first after last: nothing
  xls.SetColOutlineLevel(2, 3, 7);
  const auto levels = [&xls] {
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= 6; ++i) v.push_back(xls.GetRowOutlineLevel(i));
    for (int32_t i = 1; i <= 4; ++i) v.push_back(xls.GetColOutlineLevel(i));
    return v;
  };
  const std::vector<int32_t> want{0, 3, 0, 3, 0, 0, 0, 7, 7, 0};
  EXPECT_EQ(levels(), want);
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    Reopen(xls, format);
    EXPECT_EQ(levels(), want) << static_cast<int>(format);
  }

  EXPECT_EQ(ErrorOf([&] { xls.SetRowOutlineLevel(1, 1, 8); }),
            u"Invalid value for parameter \"OutlineLevel\": 8 is not on the range 0 - 7");
  EXPECT_EQ(ErrorOf([&] { xls.SetColOutlineLevel(1, 1, -1); }),
            u"Invalid value for parameter \"OutlineLevel\": -1 is not on the range 0 - 7");
  EXPECT_NE(ErrorOf([&] { xls.GetRowOutlineLevel(0); }), u"(no error)");
  EXPECT_NE(ErrorOf([&] { xls.SetColOutlineLevel(1, 16385, 1); }), u"(no error)");
  EXPECT_EQ(xls.GetRowOutlineLevel(2), 3); // a refused call changes nothing
  TXlsFile closed;
  EXPECT_EQ(ErrorOf([&] { closed.GetRowOutlineLevel(1); }), u"There is no open file.");
}

TEST(XlsFileOutlineTest, NodesLieOnTheSummarySide) {
  const struct {
    bool Below;
    std::vector<int32_t> Levels;
    std::string Nodes; // one letter per row: 'n' for a node
  } cases[] = {
      {true, {1, 0, 1, 2, 1, 0}, "....nn"},
      {true, {2, 1, 0}, "..n"}, // row 2 is never a node with summaries below
      {false, {0, 1, 2, 1, 0}, ".n..."},
      {false, {0, 0, 1, 0}, ".n.."},
      {false, {1, 2, 0}, "..."}, // row 1 is never a node with summaries above
  };
  for (const auto& c : cases) {
    TXlsFile xls;
  Prepare(xls);
    WithRowLevels(xls, c.Levels);
    xls.Set_OutlineSummaryRowsBelowDetail(c.Below);
    std::string nodes;
    for (int32_t row = 1; row <= static_cast<int32_t>(c.Nodes.size()); ++row) nodes += xls.IsOutlineNodeRow(row) ? 'n' : '.';
    EXPECT_EQ(nodes, c.Nodes) << c.Below << " " << testing::PrintToString(c.Levels);
  }
  // Columns follow their own setting.
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(1);
  xls.SetColOutlineLevel(2, 3, 1);
  xls.SetCellValue(1, 4, TCellValue(1.0), -1);
  EXPECT_TRUE(xls.IsOutlineNodeCol(4));
  xls.Set_OutlineSummaryColsRightToDetail(false);
  EXPECT_FALSE(xls.IsOutlineNodeCol(4));
  EXPECT_TRUE(xls.IsOutlineNodeCol(1) == false && xls.IsOutlineNodeCol(2) == false);
}

TEST(XlsFileOutlineTest, ShowingTheOutlineToALevelClampsTheLevel) {
  // Levels 0 1 2 2 1 0: rows 5 and 6 are the nodes.
  const std::vector<int32_t> levels{0, 1, 2, 2, 1, 0};
  const struct {
    int32_t Level;
    std::string Shown;
  } cases[] = {{0, "vhhhhv"}, {1, "vhhhhv"}, {2, "vvhhvv"}, {3, "vvvvvv"}, {9, "vvvvvv"}};
  for (const auto& c : cases) {
    TXlsFile xls;
  Prepare(xls);
    WithRowLevels(xls, levels);
    xls.CollapseOutlineRows(c.Level, 0, 1, 100);
    EXPECT_EQ(Shown(xls, 1, 6), c.Shown) << c.Level;
  }
  // Only the rows between first and last change; last before first changes nothing.
  TXlsFile xls;
  Prepare(xls);
  WithRowLevels(xls, levels);
  xls.CollapseOutlineRows(1, 0, 2, 3);
  EXPECT_EQ(Shown(xls, 1, 6), "vhhvvv");
  xls.CollapseOutlineRows(1, 0, 5, 4);
  EXPECT_EQ(Shown(xls, 1, 6), "vhhvvv");
}

TEST(XlsFileOutlineTest, GroupsOpenAndCloseKeepingInnerGroupsClosed) {
  // Rows 2-4 at level 2 under row 5 (level 1), rows 2-5 under row 6 (level 0): nodes 5 and 6.
  TXlsFile xls;
  Prepare(xls);
  WithRowLevels(xls, {0, 2, 2, 2, 1, 0});
  EXPECT_FALSE(xls.IsOutlineNodeCollapsedRow(6));
  EXPECT_FALSE(xls.IsOutlineNodeCollapsedRow(3)); // no node

  // Close the inner group, then the outer one: both read as collapsed.
  xls.CollapseOutlineNodeRow(5, true);
  EXPECT_EQ(Shown(xls, 1, 6), "vhhhvv");
  EXPECT_TRUE(xls.IsOutlineNodeCollapsedRow(5));
  EXPECT_FALSE(xls.IsOutlineNodeCollapsedRow(6));
  xls.CollapseOutlineNodeRow(6, true);
  EXPECT_EQ(Shown(xls, 1, 6), "vhhhhv");
  EXPECT_TRUE(xls.IsOutlineNodeCollapsedRow(6));

  // Opening the outer group shows its direct detail; the inner group stays closed.
  xls.CollapseOutlineNodeRow(6, false);
  EXPECT_EQ(Shown(xls, 1, 6), "vhhhvv");
  EXPECT_FALSE(xls.IsOutlineNodeCollapsedRow(6));
  EXPECT_TRUE(xls.IsOutlineNodeCollapsedRow(5));
  xls.CollapseOutlineNodeRow(5, false);
  EXPECT_EQ(Shown(xls, 1, 6), "vvvvvv");

  // Closing to level 1 marking inner nodes closed, then opening the outer group, keeps the inner
  // one closed; expanding them instead opens everything.
  xls.CollapseOutlineRows(1, 1, 1, 6);
  xls.CollapseOutlineNodeRow(6, false);
  EXPECT_EQ(Shown(xls, 1, 6), "vhhhvv");
  xls.CollapseOutlineRows(1, 2, 1, 6);
  xls.CollapseOutlineNodeRow(6, false);
  EXPECT_EQ(Shown(xls, 1, 6), "vvvvvv");

  // A row that is no node does nothing.
  xls.CollapseOutlineNodeRow(3, true);
  EXPECT_EQ(Shown(xls, 1, 6), "vvvvvv");
}

TEST(XlsFileOutlineTest, ColumnGroupsOpenAndClose) {
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(1);
  xls.SetColOutlineLevel(2, 3, 1);
  xls.SetCellValue(1, 4, TCellValue(1.0), -1);
  xls.CollapseOutlineNodeCol(4, true);
  EXPECT_TRUE(xls.GetColHidden(2) && xls.GetColHidden(3) && !xls.GetColHidden(4));
  EXPECT_TRUE(xls.IsOutlineNodeCollapsedCol(4));
  xls.CollapseOutlineNodeCol(4, false);
  EXPECT_FALSE(xls.GetColHidden(2) || xls.GetColHidden(3));
  xls.CollapseOutlineCols(1, 0, 1, 10);
  EXPECT_TRUE(xls.GetColHidden(2) && xls.GetColHidden(3) && !xls.GetColHidden(1));
  EXPECT_EQ(xls.GetColOutlineLevel(2), 1);
  Reopen(xls, TFileFormats::Xls);
  EXPECT_TRUE(xls.IsOutlineNodeCollapsedCol(4));
}

TEST(XlsFileOutlineTest, SampleWithSevenLevelsReadsAndCollapses) {
  const std::filesystem::path file = std::filesystem::path(morvaine::test::CorpusDir()) / "xlsx" / "sheetjs-outline.xlsx";
  if (!std::filesystem::exists(file)) MORVAINE_SKIP_MISSING() << "sample missing: " << file.string();
  TXlsFile xls;
  Prepare(xls);
  xls.Open(morvaine::runtime::Utf8ToUtf16(file.string()));
  std::vector<int32_t> rows, cols;
  for (int32_t i = 1; i <= 16; ++i) rows.push_back(xls.GetRowOutlineLevel(i));
  for (int32_t i = 1; i <= 16; ++i) cols.push_back(xls.GetColOutlineLevel(i));
  EXPECT_EQ(rows, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(cols, rows);
  EXPECT_TRUE(xls.Get_OutlineSummaryRowsBelowDetail());
  EXPECT_TRUE(xls.IsOutlineNodeRow(10) && xls.IsOutlineNodeRow(16) && !xls.IsOutlineNodeRow(9));

  xls.CollapseOutlineRows(1, 1, 1, 30);
  EXPECT_EQ(Shown(xls, 1, 16), "vhhhhhhhhhhhhhhv");
  EXPECT_TRUE(xls.IsOutlineNodeCollapsedRow(16));
  xls.CollapseOutlineNodeRow(16, false); // row 15's own group stays closed
  EXPECT_EQ(Shown(xls, 1, 16), "vvhhhhhhhhhhhhvv");
  xls.CollapseOutlineRows(8, 2, 1, 30);
  EXPECT_EQ(Shown(xls, 1, 16), "vvvvvvvvvvvvvvvv");
}

TEST(XlsFileOutlineTest, SettingsAreKeptByBothFormats) {
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(1);
  EXPECT_TRUE(xls.Get_OutlineSummaryRowsBelowDetail());
  EXPECT_TRUE(xls.Get_OutlineSummaryColsRightToDetail());
  EXPECT_FALSE(xls.Get_OutlineAutomaticStyles());
  xls.Set_OutlineSummaryRowsBelowDetail(false);
  xls.Set_OutlineAutomaticStyles(true);
  for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
    Reopen(xls, format);
    EXPECT_FALSE(xls.Get_OutlineSummaryRowsBelowDetail());
    EXPECT_TRUE(xls.Get_OutlineSummaryColsRightToDetail());
    EXPECT_TRUE(xls.Get_OutlineAutomaticStyles());
  }
}

TEST(XlsFileOutlineTest, SubtotalsInsertATotalAfterEachGroupAndAGrandTotal) {
  TXlsFile xls;
  Prepare(xls);
  xls.NewFile(1);
  const std::u16string groups[] = {u"A", u"A", u"B"};
  for (int32_t row = 1; row <= 3; ++row) {
    xls.SetCellValue(row, 1, TCellValue(groups[row - 1]), -1);
    xls.SetCellValue(row, 2, TCellValue(row * 10.0), -1);
  }
  const int32_t columns[] = {2};
  xls.Subtotal(TXlsCellRange(1, 1, 3, 2), 1, 9, columns, nullptr, u"Grand Total", nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr);

  const auto text = [&xls](int32_t row, int32_t col) {
    int32_t xf = -1;
    const TCellValue v = xls.GetCellValue(row, col, xf);
    return morvaine::runtime::Utf16ToUtf8(v.IsFormula() ? v.AsFormula().Text : v.ToStringInvariant().Value());
  };
  const std::vector<std::vector<std::string>> want{
      {"A", "10"}, {"A", "20"}, {"A Total", "=SUBTOTAL(9, B1:B2)"}, {"B", "30"}, {"B Total", "=SUBTOTAL(9, B4:B4)"},
      {"Grand Total", "=SUBTOTAL(9, B1:B5)"}};
  for (int32_t row = 1; row <= 6; ++row) {
    const std::vector<std::string> got{text(row, 1), text(row, 2)};
    EXPECT_EQ(got, want[static_cast<size_t>(row - 1)]) << row;
  }
  // Captions in bold; details at level 2, totals at level 1, the grand total at 0.
  for (const int32_t row : {3, 5, 6}) EXPECT_TRUE(HasStyles(xls.GetCellVisibleFormatDef(row, 1).Font.Style, TVevFontStyles::Bold)) << row;
  EXPECT_FALSE(HasStyles(xls.GetCellVisibleFormatDef(1, 1).Font.Style, TVevFontStyles::Bold));
  std::vector<int32_t> levels;
  for (int32_t row = 1; row <= 7; ++row) levels.push_back(xls.GetRowOutlineLevel(row));
  EXPECT_EQ(levels, (std::vector<int32_t>{2, 2, 1, 2, 1, 0, 0}));

  // Without a grand-total caption there is no grand total; a caption function names the groups.
  TXlsFile other;
  Prepare(other);
  other.NewFile(1);
  for (int32_t row = 1; row <= 3; ++row) other.SetCellValue(row, 1, TCellValue(groups[row - 1]), -1);
  other.Subtotal(TXlsCellRange(1, 1, 3, 1), 1, 1, {}, [](const TCellValue& v) { return u"Sum of " + v.AsString().Value(); },
                 u"", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  int32_t xf = -1;
  EXPECT_EQ(other.GetCellValue(3, 1, xf).AsString().Value(), u"Sum of A");
  EXPECT_EQ(other.GetCellValue(5, 1, xf).AsString().Value(), u"Sum of B");
  EXPECT_TRUE(other.GetCellValue(6, 1, xf).IsEmpty());

  // A null range on an empty sheet totals nothing.
  TXlsFile empty;
  Prepare(empty);
  empty.NewFile(1);
  empty.Subtotal(TXlsCellRange::Null(), 1, 9, columns, nullptr, u"Total", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(empty.GetRowCount(1), 0);

  // Groups of relative formulas: each total row moves the next formula down and changes its text,
  // which must not make it a new group again (the walk never ended).
  TXlsFile formulas;
  Prepare(formulas);
  formulas.NewFile(1);
  formulas.SetCellValue(1, 1, TCellValue(u"head"), -1);
  for (int32_t row = 2; row <= 4; ++row)
    formulas.SetCellValue(row, 1, TCellValue(TFormula::Create(u"=B" + std::u16string(1, char16_t(u'0' + row)))), -1);
  formulas.Subtotal(TXlsCellRange(1, 1, 2, 2), 1, 9, columns, nullptr, u"", nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
  const auto formulaText = [&formulas](int32_t row) {
    int32_t xf = -1;
    const TCellValue v = formulas.GetCellValue(row, 1, xf);
    return morvaine::runtime::Utf16ToUtf8(v.IsFormula() ? v.AsFormula().Text : v.ToStringInvariant().Value());
  };
  std::vector<std::string> firstColumn;
  for (int32_t row = 1; row <= 7; ++row) firstColumn.push_back(formulaText(row));
  EXPECT_EQ(firstColumn, (std::vector<std::string>{"head", "head Total", "=B3", " Total", "=B5", "=B6", ""}));
}

} // namespace file_XlsFileOutlineTest
