// Rows and columns of the active sheet through the workbook object: bounds, row and column
// formats, options, hidden state, automatic heights and widths measured from the cells' fonts,
// marks for a later fit, copies of column records, and the refusal of size changes on a sheet
// whose objects would not keep their size.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../core/ErrorOf.h"
#include "MissingRequirement.h"
#include "TestPaths.h"
#include "runtime/Stream.h"
#include "sarvex/drawingml/XlsxReaderFactory.h"
#include "sarvex/drawingml/XlsxWriterFactory.h"
#include "sarvex/api/WorkbookFixtures.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevApplyFormat.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/workbook/AutofitCalc.h"
#include "sarvex/workbook/DrawingLayer.h"
#include "sarvex/workbook/ExcelMetrics.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;
using sarvex::test::ErrorOf;

namespace {

std::u16string InvalidRow(int32_t row) { return u"Invalid row index: \"" + morvaine::runtime::Utf8ToUtf16(std::to_string(row)) + u"\""; }
std::u16string InvalidCol(int32_t col) { return u"Invalid column index: \"" + morvaine::runtime::Utf8ToUtf16(std::to_string(col)) + u"\""; }

// A cell format like the default one with the changes made by change.
int32_t FormatWith(TXlsFile& xls, const std::function<void(TVevFormat&)>& change) {
  TVevFormat format = xls.GetFormat(0);
  change(format);
  return xls.AddFormat(format);
}

void Bold(TVevFormat& f) { f.Font.Style = f.Font.Style | TVevFontStyles::Bold; }
void Wrap(TVevFormat& f) { f.WrapText = true; }

// A drawing that holds something and counts the times it is asked to note and to restore the
// places of its objects.
class TNonEmptyDrawing : public ISheetDrawing {
public:
  int32_t Saved = 0, Restored = 0;
  void SaveObjectCoords(TSheetInfo&) override { ++Saved; }
  void RestoreObjectCoords(TSheetInfo&) override { ++Restored; }
  void LoadFromStream(TBaseRecordLoader&, TWorkbookGlobals*, std::unique_ptr<TxBaseRecord>, bool) override {}
  int64_t TotalSize() const override { return 0; }
  void SaveToStream(IDataStream&, TSaveData&) override {}
  bool IsEmpty() const override { return false; }
  std::u16string NotFollowingRanges() const override { return {}; }
  void CheckInsertAndCopyRange(const TXlsCellRange&, int32_t, int32_t, int32_t, int32_t, int32_t, TVevInsertMode,
                               const TNoteList*) const override {}
  void InsertAndCopyRange(const TXlsCellRange&, int32_t, int32_t, int32_t, int32_t, int32_t, TVevInsertMode,
                          TSheetInfo&, TNoteList*) override {}
  void DeleteRange(const TXlsCellRange&, int32_t, int32_t, TSheetInfo&, TNoteList*) override {}
  void CheckMoveRange(const TXlsCellRange&, int32_t, int32_t, const TNoteList*) const override {}
  void MoveRange(const TXlsCellRange&, int32_t, int32_t, TSheetInfo&, TNoteList*) override {}
  void ClearRange(const TXlsCellRange&, TNoteList*) override {}
  void ArrangeInsertRange(const TXlsCellRange&, int32_t, int32_t, TSheetInfo&) override {}
  void ArrangeMoveRange(const TXlsCellRange&, int32_t, int32_t, TSheetInfo&) override {}
  void UpdateDeletedRanges(TDeletedRanges&) override {}
};

void RequireFonts() {
  if (!TExcelFont::HasGraphics()) MORVAINE_SKIP_MISSING() << "no font can be found through fontconfig";
}

} // namespace

TEST(XlsFileRowsColsTest, BoundsAreCheckedBeforeAnythingChanges) {
  TXlsFile xls;
  EXPECT_EQ(ErrorOf([&] { xls.IsEmptyRow(1); }), u"There is no open file.");
  xls.NewFile(1);
  const struct {
    std::function<void()> Action;
    std::u16string Message;
  } cases[] = {
      {[&] { xls.IsEmptyRow(0); }, InvalidRow(0)},
      {[&] { xls.SetRowFormat(1048577, 0, true); }, InvalidRow(1048577)},
      {[&] { xls.SetRowHidden(-1, true); }, InvalidRow(-1)},
      {[&] { xls.AutofitRow(1, 1048577, true, false, 1.0); }, InvalidRow(1048577)},
      {[&] { xls.MarkRowForAutofit(0, true, 1.0); }, InvalidRow(0)},
      {[&] { xls.IsNotFormattedCol(16385); }, InvalidCol(16385)},
      {[&] { xls.SetColFormat(1, 0, 5); }, InvalidCol(0)},
      {[&] { xls.SetColHidden(2, 16385, true); }, InvalidCol(16385)},
      {[&] { xls.AutofitCol(0, 3, false, 1.0); }, InvalidCol(0)},
      {[&] { xls.SetColWidthInternal(16385, 300); }, InvalidCol(16385)},
      {[&] { xls.CopyColFormats(1, 2); }, u"Sheet number \"2\" invalid. Must be between 1 and 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.Action), c.Message);
  EXPECT_EQ(xls.GetColFormat(1), -1);
  EXPECT_TRUE(xls.IsEmptyRow(1));
  EXPECT_FALSE(xls.GetColHidden(2));

  // The last row and column are accepted.
  xls.SetRowHidden(1048576, true);
  xls.SetColHidden(16384, true);
  EXPECT_TRUE(xls.GetRowHidden(1048576));
  EXPECT_TRUE(xls.GetColHidden(16384));
  EXPECT_FALSE(xls.IsEmptyRow(1048576));
  EXPECT_FALSE(xls.IsNotFormattedCol(16384));
  EXPECT_TRUE(xls.IsNotFormattedCol(16383));
}

TEST(XlsFileRowsColsTest, IndexedReadsGiveEachStoredCellOnTheDirectAndTheCheckedWay) {
  // A position in a row that holds no cell.
  const auto invalidIndex = [](int32_t index) {
    return u"Invalid Column (" + morvaine::runtime::Utf8ToUtf16(std::to_string(index)) + u")";
  };
  // Rows 1 to 3 of each sheet sit at their own place among the stored rows and are read directly;
  // rows after a gap and the last row of the sheet are found the long way. Both give the value and
  // format the cell read by its column gives, and the same failures around them.
  TXlsFile xls;
  xls.NewFile(2);
  const int32_t bold = FormatWith(xls, Bold);
  const TCellValue values[] = {TCellValue(45001.0),    TCellValue(10.25), TCellValue(-0.5), TCellValue(0.1),
                               TCellValue(1.5e300),   TCellValue(u"text"), TCellValue(true),
                               TCellValue(TVevFormulaErrorValue::ErrNA)};
  const int32_t rows[] = {1, 2, 3, 6, 1048576};
  for (const int32_t sheet : {1, 2})
    for (const int32_t row : rows)
      for (int32_t i = 0; i < static_cast<int32_t>(std::size(values)); ++i)
        if (sheet == 1 || row != 2) xls.SetCellValue(sheet, row, 2 * i + row % 3 + 1, values[i], i % 2 ? bold : -1);
  for (const int32_t sheet : {1, 2})
    for (const int32_t row : {1, 2, 3, 4, 6, 7, 1048576}) {
      SCOPED_TRACE(testing::Message() << "sheet " << sheet << " row " << row);
      const int32_t count = xls.ColCountInRow(sheet, row);
      EXPECT_EQ(count, row == 4 || row == 7 || (sheet == 2 && row == 2) ? 0 : 8);
      for (int32_t index = 1; index <= count; ++index) {
        int32_t xf = -5, columnXF = -5;
        const TCellValue value = xls.GetCellValueIndexed(sheet, row, index, xf);
        EXPECT_EQ(value, xls.GetCellValue(sheet, row, xls.ColFromIndex(sheet, row, index), columnXF)) << index;
        EXPECT_EQ(xf, columnXF) << index;
      }
      int32_t xf = 0;
      for (const int32_t index : {0, count + 1, -1})
        EXPECT_EQ(ErrorOf([&] { xls.GetCellValueIndexed(sheet, row, index, xf); }), invalidIndex(index));
    }
  int32_t xf = 0;
  EXPECT_EQ(ErrorOf([&] { xls.GetCellValueIndexed(0, 1, 1, xf); }), u"Sheet number \"0\" invalid. Must be between 1 and 2");
  EXPECT_EQ(ErrorOf([&] { xls.GetCellValueIndexed(3, 1, 1, xf); }), u"Sheet number \"3\" invalid. Must be between 1 and 2");
  EXPECT_EQ(ErrorOf([&] { xls.GetCellValueIndexed(1, 1048577, 1, xf); }), InvalidRow(1048577));
  EXPECT_EQ(ErrorOf([&] { xls.GetCellValueIndexed(1, 0, 1, xf); }), InvalidRow(0));
  {
    // Under the XLS limits the last row of the larger grid is out of range even where it holds cells.
    TVevConsts::TLimitsScope limits(1);
    EXPECT_EQ(ErrorOf([&] { xls.GetCellValueIndexed(1, 1048576, 1, xf); }), InvalidRow(1048576));
    EXPECT_EQ(ErrorOf([&] { xls.GetCellValueIndexed(1, 65537, 1, xf); }), InvalidRow(65537));
    EXPECT_EQ(ErrorOf([&] { xls.GetCellValueIndexed(1, 65536, 1, xf); }), invalidIndex(1));
    EXPECT_EQ(xls.GetCellValueIndexed(1, 3, 1, xf), values[0]);
  }
  EXPECT_EQ(xls.GetCellValueIndexed(1, 1048576, 8, xf), values[7]);
  TXlsFile closed;
  EXPECT_EQ(ErrorOf([&] { closed.GetCellValueIndexed(1, 1, 1, xf); }), u"There is no open file.");
}

TEST(XlsFileRowsColsTest, RowAndColumnFormatsReachTheirCellsAsAsked) {
  TXlsFile xls;
  xls.NewFile(1);
  const int32_t bold = FormatWith(xls, Bold);
  const int32_t wrap = FormatWith(xls, Wrap);
  xls.SetCellValue(2, 1, TCellValue(1.0), -1);
  xls.SetCellValue(2, 3, TCellValue(u"x"), wrap);

  // The index form with reset gives every cell of the row the format.
  xls.SetRowFormat(2, bold);
  EXPECT_EQ(xls.GetRowFormat(2), bold);
  EXPECT_EQ(xls.GetCellFormat(2, 1), bold);
  EXPECT_EQ(xls.GetCellFormat(2, 3), bold);

  // Without reset the cells keep theirs.
  xls.SetRowFormat(2, wrap, false);
  EXPECT_EQ(xls.GetRowFormat(2), wrap);
  EXPECT_EQ(xls.GetCellFormat(2, 1), bold);

  // Selected parts: only the font changes, in the row's format and in each existing cell.
  TVevFormat italic = xls.GetFormat(0);
  italic.Font.Style = TVevFontStyles::Italic;
  TVevApplyFormat fontOnly;
  fontOnly.Font.StyleMask = TVevFontStyles::Bold | TVevFontStyles::Italic;
  xls.SetRowFormat(2, italic, fontOnly, true);
  EXPECT_TRUE(xls.GetFormat(xls.GetRowFormat(2)).WrapText);
  EXPECT_EQ(xls.GetFormat(xls.GetRowFormat(2)).Font.Style, TVevFontStyles::Italic);
  EXPECT_EQ(xls.GetFormat(xls.GetCellFormat(2, 1)).Font.Style, TVevFontStyles::Italic);
  EXPECT_EQ(xls.GetFormat(xls.GetCellFormat(2, 3)).Font.Style, TVevFontStyles::Italic);
  // Cells that shared a format share the new one.
  EXPECT_EQ(xls.GetCellFormat(2, 1), xls.GetCellFormat(2, 3));

  // On a row without cells only the row format changes, and no cell appears.
  xls.SetRowFormat(5, italic, fontOnly, true);
  EXPECT_EQ(xls.GetFormat(xls.GetRowFormat(5)).Font.Style, TVevFontStyles::Italic);
  EXPECT_EQ(xls.ColCountInRow(5), 0);

  // Columns: a run, a single column with its existing cell, and the not-formatted test.
  xls.SetColFormat(4, 6, bold);
  EXPECT_EQ(xls.GetColFormat(5), bold);
  EXPECT_FALSE(xls.IsNotFormattedCol(6));
  EXPECT_TRUE(xls.IsNotFormattedCol(7));
  xls.SetColFormat(3, italic, fontOnly, true);
  EXPECT_EQ(xls.GetFormat(xls.GetCellFormat(2, 3)).Font.Style, TVevFontStyles::Italic);
  EXPECT_EQ(xls.GetFormat(xls.GetColFormat(3)).Font.Style, TVevFontStyles::Italic);
}

TEST(XlsFileRowsColsTest, OptionsHiddenStateAndAutomaticHeightFlags) {
  TXlsFile xls;
  xls.NewFile(1);
  EXPECT_EQ(xls.DefaultRowHeightVisual(false), 255);
  xls.SetRowHidden(3, true);
  EXPECT_NE(xls.GetRowOptions(3) & 0x20, 0);
  xls.SetRowOptions(3, xls.GetRowOptions(3) & ~0x20);
  EXPECT_FALSE(xls.GetRowHidden(3));

  xls.SetColHidden(2, 4, true);
  EXPECT_EQ(xls.GetColOptions(3) & 1, 1);
  xls.SetColHidden(3, false);
  EXPECT_FALSE(xls.GetColHidden(3));
  EXPECT_TRUE(xls.GetColHidden(4));
  xls.SetColOptions(4, 0);
  EXPECT_FALSE(xls.GetColHidden(4));

  EXPECT_TRUE(xls.GetAutoRowHeight(7));
  xls.SetRowHeight(7, 600);
  EXPECT_FALSE(xls.GetAutoRowHeight(7));
  xls.SetAutoRowHeight(7, true);
  EXPECT_TRUE(xls.GetAutoRowHeight(7));
  EXPECT_EQ(xls.GetRowHeight(7), 600);
}

TEST(XlsFileRowsColsTest, AutofitFollowsTheTextAndItsFont) {
  RequireFonts();
  TXlsFile xls;
  xls.NewFile(1);
  const int32_t bold = FormatWith(xls, Bold);
  const int32_t wrap = FormatWith(xls, Wrap);
  const std::u16string text = u"Opening balance of the account";
  xls.SetCellValue(1, 1, TCellValue(u"short"), -1);
  xls.SetCellValue(1, 2, TCellValue(text), -1);
  xls.SetCellValue(1, 3, TCellValue(text), bold);
  xls.SetCellValue(1, 4, TCellValue(1234.5), -1);
  xls.SetCellValue(1, 5, TCellValue(text), -1); // stays: only strings, ignored below
  xls.AutofitCol(1, 4, false, 1.0);
  const int32_t shortWidth = xls.GetColWidth(1), regular = xls.GetColWidth(2), boldWidth = xls.GetColWidth(3);
  EXPECT_GT(regular, shortWidth);
  EXPECT_GT(boldWidth, regular);
  EXPECT_GT(xls.GetColWidth(4), 0);
  const int32_t defaultWidth = xls.GetColWidth(5);
  xls.AutofitCol(5, 5, true, 1.0);
  EXPECT_EQ(xls.GetColWidth(5), defaultWidth);
  // A column without cells keeps its width.
  xls.SetColWidth(9, 3000);
  xls.AutofitCol(9, 9, false, 1.0);
  EXPECT_EQ(xls.GetColWidth(9), 3000);

  // Wrapped text in a narrow column makes its row taller; the same text unwrapped does not.
  xls.SetColWidth(7, 1500);
  xls.SetCellValue(3, 7, TCellValue(text), wrap);
  xls.SetCellValue(4, 7, TCellValue(text), -1);
  xls.SetCellValue(5, 7, TCellValue(u"two\nlines"), wrap);
  xls.AutofitRow(3, 5, true, false, 1.0);
  EXPECT_GT(xls.GetRowHeight(3), 2 * 255 - 20);
  EXPECT_EQ(xls.GetRowHeight(4), 255);
  EXPECT_GT(xls.GetRowHeight(5), xls.GetRowHeight(4));
  EXPECT_LT(xls.GetRowHeight(5), xls.GetRowHeight(3));
  // A wider column takes fewer lines.
  const int32_t narrowHeight = xls.GetRowHeight(3);
  xls.SetColWidth(7, 4000);
  xls.AutofitRow(3, 3, true, false, 1.0);
  EXPECT_LT(xls.GetRowHeight(3), narrowHeight);
}

TEST(XlsFileRowsColsTest, RotatedAndRichTextAndEverySheetOfTheWorkbook) {
  RequireFonts();
  TXlsFile xls;
  xls.NewFile(2);
  const std::u16string text = u"Closing balance";
  const int32_t up = FormatWith(xls, [](TVevFormat& f) { f.Rotation = 90; });
  const int32_t stacked = FormatWith(xls, [](TVevFormat& f) { f.Rotation = 255; });
  xls.SetCellValue(1, 1, TCellValue(text), -1);
  xls.SetCellValue(2, 2, TCellValue(text), up);
  xls.SetCellValue(3, 3, TCellValue(text), stacked);
  xls.AutofitRow(1, 3, true, false, 1.0);
  xls.AutofitCol(1, 3, false, 1.0);
  EXPECT_EQ(xls.GetRowHeight(1), 255);
  EXPECT_GT(xls.GetRowHeight(2), 2 * 255);
  EXPECT_GT(xls.GetRowHeight(3), xls.GetRowHeight(2));
  EXPECT_LT(xls.GetColWidth(2), xls.GetColWidth(1));
  EXPECT_LT(xls.GetColWidth(3), xls.GetColWidth(1));

  // A bold run makes the text wider than the same text without it.
  TVevFont boldFont = xls.GetFormat(0).Font;
  boldFont.Style = TVevFontStyles::Bold;
  const TRTFRun runs[] = {TRTFRun::Create(0, boldFont)};
  xls.SetCellValue(1, 5, TRichString(text, runs), -1);
  xls.SetCellValue(1, 6, TCellValue(text), -1);
  xls.AutofitCol(5, 6, false, 1.0);
  EXPECT_GT(xls.GetColWidth(5), xls.GetColWidth(6));

  // The workbook form fits the rows of every sheet.
  const int32_t wrap = FormatWith(xls, Wrap);
  for (int32_t sheet = 1; sheet <= 2; ++sheet) {
    xls.Set_ActiveSheet(sheet);
    xls.SetColWidth(8, 1000);
    xls.SetCellValue(10, 8, TCellValue(u"several words to wrap"), wrap);
  }
  xls.AutofitRowsOnWorkbook(false, true, 1.0);
  for (int32_t sheet = 1; sheet <= 2; ++sheet) {
    xls.Set_ActiveSheet(sheet);
    EXPECT_GT(xls.GetRowHeight(10), 255) << sheet;
    EXPECT_TRUE(xls.GetAutoRowHeight(10)) << sheet;
  }
}

TEST(XlsFileRowsColsTest, AutofitLeavesHiddenAndManualRowsAndAppliesTheLimits) {
  RequireFonts();
  TXlsFile xls;
  xls.NewFile(1);
  const int32_t wrap = FormatWith(xls, Wrap);
  xls.SetColWidth(1, 1200);
  for (int32_t row = 1; row <= 6; ++row) xls.SetCellValue(row, 1, TCellValue(u"a b c d e f g h i j k"), wrap);
  xls.SetRowHidden(2, true);
  xls.SetRowHeight(3, 300); // manual
  xls.AutofitRow(1, 3, false, false, 1.0);
  const int32_t fitted = xls.GetRowHeight(1);
  EXPECT_GT(fitted, 255);
  EXPECT_EQ(xls.GetRowHeight(2), 255); // hidden: untouched
  EXPECT_EQ(xls.GetRowHeight(3), 300); // manual, not forced
  EXPECT_FALSE(xls.GetAutoRowHeight(1)); // the fitted height became manual
  xls.AutofitRow(3, 3, true, true, 1.0);
  EXPECT_EQ(xls.GetRowHeight(3), fitted);

  TAutofitOptions fixed;
  fixed.AdjustmentFixed = 20;
  xls.AutofitRow(4, 4, true, true, fixed);
  EXPECT_EQ(xls.GetRowHeight(4), fitted + 20);
  EXPECT_TRUE(xls.GetAutoRowHeight(4));
  TAutofitOptions scaled;
  scaled.Adjustment = 2;
  xls.AutofitRow(5, 5, true, false, scaled);
  EXPECT_EQ(xls.GetRowHeight(5), 2 * fitted);
  TAutofitOptions capped;
  capped.MaxSize = 280;
  xls.AutofitRow(6, 6, true, false, capped);
  EXPECT_EQ(xls.GetRowHeight(6), 280);
  // A minimum of -1 never makes a row smaller than it is.
  xls.SetRowHeight(6, 4000);
  TAutofitOptions keep;
  keep.MinSize = -1;
  xls.AutofitRow(6, 6, true, false, keep);
  EXPECT_EQ(xls.GetRowHeight(6), 4000);

  // Hidden columns keep their width.
  xls.SetColHidden(1, true);
  xls.AutofitCol(1, 1, false, 1.0);
  EXPECT_EQ(xls.GetColWidth(1), 1200);
}

TEST(XlsFileRowsColsTest, MergedAreasGrowOnlyAsTheModeSays) {
  RequireFonts();
  const auto heights = [](int32_t mode) {
    TXlsFile xls;
    xls.NewFile(1);
    TVevFormat f = xls.GetFormat(0);
    f.WrapText = true;
    const int32_t wrap = xls.AddFormat(f);
    for (int32_t row = 1; row <= 3; ++row) xls.SetCellValue(row, 2, TCellValue(u"x"), -1);
    xls.SetCellValue(1, 1, TCellValue(u"one\ntwo\nthree\nfour\nfive\nsix\nseven"), wrap);
    xls.MergeCells(1, 1, 3, 1);
    TAutofitOptions options;
    options.MergedMode = mode;
    xls.AutofitRow(1, 3, true, false, options);
    return std::vector<int32_t>{xls.GetRowHeight(1), xls.GetRowHeight(2), xls.GetRowHeight(3)};
  };
  EXPECT_EQ(heights(TAutofitMerged::None), (std::vector<int32_t>{255, 255, 255}));
  const std::vector<int32_t> last = heights(TAutofitMerged::OnLastCell);
  EXPECT_EQ(last[0], 255);
  EXPECT_EQ(last[1], 255);
  EXPECT_GT(last[2], 3 * 255);
  const std::vector<int32_t> first = heights(TAutofitMerged::OnFirstCell);
  EXPECT_EQ(first, (std::vector<int32_t>{last[2], 255, 255}));
  // Spread evenly, the parts add up to the same total.
  const std::vector<int32_t> even = heights(TAutofitMerged::Balanced);
  EXPECT_EQ(even[0] + even[1] + even[2], last[2] + 2 * 255);
  EXPECT_LE(even[2] - even[0], 2);
  EXPECT_EQ(even[0], even[1]);

  // A hidden row outside any outline group adds nothing to the area's height, so the last row
  // grows by that much more.
  const auto lastWithHiddenMiddle = [](bool outlined) {
    TXlsFile xls;
    xls.NewFile(1);
    for (int32_t row = 1; row <= 3; ++row) xls.SetCellValue(row, 2, TCellValue(u"x"), -1);
    xls.SetCellValue(1, 1, TCellValue(u"one\ntwo\nthree\nfour\nfive\nsix\nseven"), -1);
    xls.MergeCells(1, 1, 3, 1);
    if (outlined) xls.SetRowOutlineLevel(2, 1);
    xls.SetRowHidden(2, true);
    TAutofitOptions options;
    options.MergedMode = TAutofitMerged::OnLastCell;
    xls.AutofitRow(1, 3, true, false, options);
    return xls.GetRowHeight(3);
  };
  EXPECT_EQ(lastWithHiddenMiddle(false), last[2] + 255);
  EXPECT_EQ(lastWithHiddenMiddle(true), last[2]);

  // Columns alike: a merged area over two columns widens only as the mode says.
  const auto widths = [](int32_t mode) {
    TXlsFile xls;
    xls.NewFile(1);
    xls.SetCellValue(1, 2, TCellValue(u"a heading far wider than two columns"), -1);
    xls.MergeCells(1, 2, 1, 3);
    TAutofitOptions options;
    options.MergedMode = mode;
    xls.AutofitCol(2, 3, false, options);
    return std::make_pair(xls.GetColWidth(2), xls.GetColWidth(3));
  };
  const int32_t standard = widths(TAutofitMerged::None).first;
  EXPECT_EQ(widths(TAutofitMerged::None).second, standard);
  EXPECT_EQ(widths(TAutofitMerged::OnLastCell).first, standard);
  EXPECT_GT(widths(TAutofitMerged::OnLastCell).second, standard);
  EXPECT_EQ(widths(TAutofitMerged::OnFirstCell).first, widths(TAutofitMerged::OnLastCell).second);

  // A mode outside 0-11 is a parameter out of its range, refused before any size changes.
  TXlsFile xls;
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue(u"x"), -1);
  const int32_t height = xls.GetRowHeight(1);
  const int32_t width = xls.GetColWidth(1);
  for (const int32_t mode : {12, -1}) {
    TAutofitOptions bad;
    bad.MergedMode = mode;
    const std::u16string message = u"Invalid value for parameter \"AutofitMerged\": " +
                                   std::u16string(mode == 12 ? u"12" : u"-1") + u" is not on the range 0 - 11";
    EXPECT_EQ(ErrorOf([&] { xls.AutofitRow(1, 1, true, false, bad); }), message);
    EXPECT_EQ(ErrorOf([&] { xls.AutofitCol(1, 1, false, bad); }), message);
    EXPECT_EQ(ErrorOf([&] { xls.AutofitRowsOnWorkbook(true, false, bad); }), message);
  }
  EXPECT_TRUE(xls.GetAutoRowHeight(1));
  EXPECT_EQ(xls.GetRowHeight(1), height);
  EXPECT_EQ(xls.GetColWidth(1), width);
}

TEST(XlsFileRowsColsTest, MarkedRowsAndColumnsAloneAreFittedWithTheirOwnAdjustments) {
  RequireFonts();
  TXlsFile xls;
  xls.NewFile(1);
  const int32_t wrap = FormatWith(xls, Wrap);
  xls.SetColWidth(1, 2, 1200);
  for (int32_t row = 1; row <= 2; ++row)
    for (int32_t col = 1; col <= 2; ++col) xls.SetCellValue(row, col, TCellValue(u"a b c d e f g h"), wrap);
  EXPECT_FALSE(xls.IsRowMarkedForAutofit(9)); // a row without record cannot be marked
  xls.MarkRowForAutofit(9, true, 1.0);
  EXPECT_FALSE(xls.IsRowMarkedForAutofit(9));

  // What a plain forced fit of row 2 gives with the columns as they are.
  xls.AutofitRow(2, 2, true, true, 1.0);
  const int32_t plain = xls.GetRowHeight(2);
  TAutofitOptions own;
  own.AdjustmentFixed = 40;
  xls.MarkRowForAutofit(2, true, own, false);
  xls.MarkColForAutofit(2, true, 1.0);
  EXPECT_TRUE(xls.IsRowMarkedForAutofit(2));
  EXPECT_TRUE(xls.IsColMarkedForAutofit(2));
  EXPECT_FALSE(xls.IsColMarkedForAutofit(1));
  xls.AutofitMarkedRowsAndCols(false, false, 1.0);
  EXPECT_EQ(xls.GetRowHeight(1), 255);
  EXPECT_EQ(xls.GetColWidth(1), 1200);
  EXPECT_GT(xls.GetColWidth(2), 1200);
  // The row's own adjustment: 40 more than the plain fit.
  EXPECT_EQ(xls.GetRowHeight(2), plain + 40);
}

TEST(XlsFileRowsColsTest, ColumnRecordsCopyWithinAndBetweenWorkbooks) {
  TXlsFile source;
  source.NewFile(2);
  TVevFormat f = source.GetFormat(0);
  f.Font.Style = TVevFontStyles::Bold;
  const int32_t bold = source.AddFormat(f);
  source.SetColWidth(2, 4000);
  source.SetColFormat(3, bold);
  source.SetColHidden(4, true);
  source.CopyColFormats(1, 2);
  source.Set_ActiveSheet(2);
  EXPECT_EQ(source.GetColWidth(2), 4000);
  EXPECT_EQ(source.GetColFormat(3), bold);
  EXPECT_TRUE(source.GetColHidden(4));

  TXlsFile dest;
  dest.NewFile(1);
  dest.CopyColFormats(source, 1, 2, 10, 3);
  EXPECT_EQ(dest.GetColWidth(10), 4000);
  EXPECT_EQ(dest.GetFormat(dest.GetColFormat(11)).Font.Style, TVevFontStyles::Bold);
  EXPECT_TRUE(dest.GetColHidden(12));
  EXPECT_TRUE(dest.IsNotFormattedCol(13));
}

TEST(XlsFileRowsColsTest, SizeChangesLetTheObjectsOfTheSheetKeepTheirSize) {
  TXlsFile xls;
  xls.NewFile(2);
  xls.SetCellValue(1, 1, TCellValue(u"text"), -1);
  auto owned = std::make_unique<TNonEmptyDrawing>();
  TNonEmptyDrawing& drawing = *owned;
  sarvex::test::ModelOf(xls).Sheets->Get_Item(0)->Drawing = std::move(owned);
  // Each edit has the drawing note its objects' places before it and restore them after it.
  const std::function<void()> edits[] = {
      [&] { xls.SetRowHeight(1, 500); },       [&] { xls.SetColWidth(1, 3000); },
      [&] { xls.SetRowHidden(1, true); },      [&] { xls.SetColHidden(1, true); },
      [&] { xls.AutofitRow(1, 1, true, false, 1.0); }, [&] { xls.AutofitCol(1, 1, false, 1.0); },
      [&] { xls.AutofitRowsOnWorkbook(true, false, 1.0); }, [&] { xls.SetRowOptions(1, 0x20); },
      [&] { xls.Set_DefaultRowHeight(400); },  [&] { xls.AutofitMarkedRowsAndCols(true, false, 1.0); },
  };
  int32_t n = 0;
  for (const auto& edit : edits) {
    edit();
    ++n;
    EXPECT_EQ(drawing.Saved, n);
    EXPECT_EQ(drawing.Restored, n);
  }
  EXPECT_EQ(xls.GetRowHeight(1), 500);
  EXPECT_TRUE(xls.GetColHidden(1));
  // Formats change no size, and other sheets leave the drawing alone.
  xls.SetRowFormat(1, 0);
  xls.Set_ActiveSheet(2);
  xls.SetRowHeight(1, 500);
  EXPECT_EQ(drawing.Saved, n);
}

// Every sample workbook that opens is fitted on every sheet without crashing; a sheet is either
// refused (naming what it holds) or ends with heights and widths inside their limits, and the
// workbook still saves in both formats or is refused naming a member.
TEST(XlsFileRowsColsTest, SampleWorkbooksFitWithinTheLimits) {
  namespace fs = std::filesystem;
  const fs::path corpus = morvaine::test::CorpusDir();
  if (corpus.empty() || !fs::exists(corpus / "xls")) MORVAINE_SKIP_MISSING() << "the sample corpus is missing";
  int fitted = 0;
  for (const char* folder : {"xls", "xlsx"})
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus / folder)) {
      TXlsFile xls;
      xls.XlsxReader = &BuiltInXlsxReader();
      xls.XlsxWriter = &BuiltInXlsxWriter();
      try {
        xls.Open(entry.path().u16string());
      } catch (const ESarvexException&) {
        continue; // refused files are tested where they are refused
      }
      const std::string name = entry.path().filename().string();
      const int32_t active = xls.Get_ActiveSheet();
      for (int32_t sheet = 1; sheet <= xls.Get_SheetCount(); ++sheet) {
        xls.Set_ActiveSheet(sheet);
        const std::u16string refused = ErrorOf([&] {
          xls.AutofitRow(1, std::max(1, xls.GetRowCount(sheet)), true, false, 1.0);
          xls.AutofitCol(1, std::max(1, xls.GetColCount(sheet, false)), false, 1.0);
        });
        if (refused != u"(no error)") {
          EXPECT_NE(refused.find(u"not implemented"), std::u16string::npos) << name << " " << morvaine::runtime::Utf16ToUtf8(refused);
          continue;
        }
        ++fitted;
        for (int32_t row = 1; row <= xls.GetRowCount(sheet); ++row) {
          EXPECT_GE(xls.GetRowHeight(row), 0) << name;
          EXPECT_LE(xls.GetRowHeight(row), 8192) << name;
        }
        for (int32_t col = 1; col <= xls.GetColCount(sheet, false); ++col) EXPECT_LE(xls.GetColWidth(col), 65535) << name;
      }
      xls.Set_ActiveSheet(active);
      for (const TFileFormats format : {TFileFormats::Xls, TFileFormats::Xlsx}) {
        morvaine::runtime::TMemoryStream out;
        const std::u16string saved = ErrorOf([&] { xls.Save(out, format); });
        if (saved != u"(no error)") EXPECT_NE(saved.find(u"not implemented"), std::u16string::npos) << name << " " << morvaine::runtime::Utf16ToUtf8(saved);
      }
    }
  EXPECT_GT(fitted, 20);
}
