// Structural editing through the workbook object: inserting copies of ranges, deleting and moving
// them, merged cells and row settings following, copying cells and sheets between workbooks
// with their formats mapped, and the checks made before anything changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/Unicode.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsMessages.h"

using namespace sarvex;
using morvaine::runtime::TMemoryStream;
using morvaine::runtime::TReadOnlyMemoryStream;

namespace {

// A new workbook whose active sheet holds rows 1-6, columns A-D, each cell (row * 10 + column).
void Fill(TXlsFile& xls, int rows = 6, int cols = 4) {
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) xls.SetCellValue(r, c, TCellValue(double(r * 10 + c)), -1);
}

// Rows 1-8, columns A-E of the active sheet: numbers, "b" for a blank, "." for nothing.
std::string Picture(TXlsFile& xls, int rows = 8, int cols = 5) {
  std::string out;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= cols; ++c) {
      int32_t xf = -1;
      const TCellValue v = xls.GetCellValue(r, c, xf);
      if (c > 1) out += ' ';
      if (v.Kind == TCellContentKind::Number)
        out += std::to_string(static_cast<int>(v.Value));
      else if (v.Kind == TCellContentKind::StringValue)
        out += std::string(v.Text.Value().begin(), v.Text.Value().end());
      else
        out += xf >= 0 ? "b" : ".";
    }
    out += '|';
  }
  return out;
}

// The XLS message code an action raises, or -1.
int XlsCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const ESarvexXlsAdapterException& e) {
    return static_cast<int>(e.ErrorCode());
  }
  return -1;
}

int32_t AddFormat(TXlsFile& xls, const char16_t* numberFormat, bool bold) {
  TVevFormat f = xls.GetFormat(0);
  f.Format = numberFormat;
  if (bold) f.Font.Style = TVevFontStyles::Bold;
  return xls.AddFormat(f);
}

// back holds what xls saves as XLS.
void Reopen(TXlsFile& xls, TXlsFile& back) {
  TMemoryStream out;
  xls.Save(out, TFileFormats::Xls);
  TReadOnlyMemoryStream in(out.Memory());
  back.Open(in);
}

} // namespace

TEST(XlsFileRangesTest, InsertingAndCopyingRanges) {
  struct TCase {
    const char* Name;
    TXlsCellRange Source;
    int DestRow, DestCol, Count;
    TVevInsertMode Mode;
    int CopyMode;
    const char* Expected;
  };
  const TCase cases[] = {
      // Three copies of a two-row range, one below the other, in its columns only.
      {"cells down", TXlsCellRange(1, 2, 2, 3), 1, 2, 3, TVevInsertMode::InsertShiftDown, 0,
       "11 12 13 14 .|21 22 23 24 .|31 12 13 34 .|41 22 23 44 .|51 12 13 54 .|61 22 23 64 .|. 12 13 . .|. 22 23 . .|"},
      // Copy mode Nothing with whole rows inserts empty rows, even inside the range.
      {"rows inside", TXlsCellRange(2, 1, 3, 1), 3, 1, 1, TVevInsertMode::InsertWholeRows, 2,
       "11 12 13 14 .|21 22 23 24 .|. . . . .|. . . . .|31 32 33 34 .|41 42 43 44 .|51 52 53 54 .|61 62 63 64 .|"},
      // Corners given reversed behave as in order.
      {"reversed", TXlsCellRange(2, 1, 1, 1), 1, 5, 1, TVevInsertMode::InsertShiftRight, 0,
       "11 12 13 14 11|21 22 23 24 21|31 32 33 34 .|41 42 43 44 .|51 52 53 54 .|61 62 63 64 .|. . . . .|. . . . .|"},
      // Nothing moves: the copies are laid over what is there.
      {"none down", TXlsCellRange(1, 1, 1, 2), 5, 1, 2, TVevInsertMode::RepeatDown, 0,
       "11 12 13 14 .|21 22 23 24 .|31 32 33 34 .|41 42 43 44 .|11 12 53 54 .|11 12 63 64 .|. . . . .|. . . . .|"},
      // Copies that reach into their source are each of the source as it was.
      {"overlapping down", TXlsCellRange(1, 1, 2, 2), 2, 1, 2, TVevInsertMode::RepeatDown, 0,
       "11 12 13 14 .|11 12 23 24 .|21 22 33 34 .|11 12 43 44 .|21 22 53 54 .|61 62 63 64 .|. . . . .|. . . . .|"},
      {"overlapping right", TXlsCellRange(1, 1, 2, 2), 1, 2, 2, TVevInsertMode::RepeatRight, 0,
       "11 11 12 11 12|21 21 22 21 22|31 32 33 34 .|41 42 43 44 .|51 52 53 54 .|61 62 63 64 .|. . . . .|. . . . .|"},
  };
  for (const TCase& c : cases) {
    TXlsFile xls;
    xls.NewFile(1);
    Fill(xls);
    xls.InsertAndCopyRange(c.Source, c.DestRow, c.DestCol, c.Count, c.Mode, c.CopyMode);
    EXPECT_EQ(Picture(xls), c.Expected) << c.Name;
  }
}

// A formula copied over its own source keeps its place relative to each copy.
TEST(XlsFileRangesTest, RepeatedFormulasOverTheirSourceStayRelative) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.SetCellValue(1, 1, TCellValue(1.0));
  xls.SetCellFromString(2, 1, u"=A1+1");
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 1), 2, 1, 2, TVevInsertMode::RepeatDown);
  EXPECT_EQ(xls.GetCellValue(1, 1), TCellValue(1.0));
  EXPECT_EQ(xls.GetCellValue(2, 1), TCellValue(1.0));
  EXPECT_EQ(xls.GetCellValue(3, 1).AsFormula().Text, u"=A2+1");
  EXPECT_EQ(xls.GetCellValue(4, 1), TCellValue(1.0));
  EXPECT_EQ(xls.GetCellValue(5, 1).AsFormula().Text, u"=A4+1");
}

TEST(XlsFileRangesTest, FormatsOnlyOverValuesKeepsTheValues) {
  TXlsFile xls;
  xls.NewFile(1);
  Fill(xls);
  const int32_t bold = AddFormat(xls, u"0.00", true);
  xls.SetCellFormat(1, 1, bold);
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 3, 1, 1, TVevInsertMode::RepeatDown, 5);
  EXPECT_EQ(Picture(xls, 3, 1), "11|21|31|");
  EXPECT_EQ(xls.GetCellFormat(3, 1), bold);
}

TEST(XlsFileRangesTest, DeletingClearsOrPullsCellsBack) {
  TXlsFile xls;
  xls.NewFile(1);
  Fill(xls);
  const int32_t bold = AddFormat(xls, u"0.0", true);
  xls.SetCellFormat(1, 1, bold);
  // Without clearing formats the values go and the formats stay.
  xls.DeleteRange(1, 1, TXlsCellRange(1, 1, 1, 2), TVevInsertMode::RepeatDown, false);
  EXPECT_EQ(Picture(xls, 2, 3), "b b 13|21 22 23|");
  EXPECT_EQ(xls.GetCellFormat(1, 1), bold);
  xls.DeleteRange(TXlsCellRange(2, 2, 3, 2), TVevInsertMode::InsertShiftDown);
  EXPECT_EQ(Picture(xls, 6, 3), "b b 13|21 42 23|31 52 33|41 62 43|51 . 53|61 . 63|");
  xls.DeleteRange(TXlsCellRange(1, 1, 1, 1), TVevInsertMode::InsertWholeColumns);
  EXPECT_EQ(Picture(xls, 2, 3), "b 13 14|42 23 24|");
}

TEST(XlsFileRangesTest, MovingRanges) {
  TXlsFile xls;
  xls.NewFile(1);
  Fill(xls);
  const std::string before = Picture(xls);
  xls.MoveRange(TXlsCellRange(2, 2, 3, 3), 2, 2, static_cast<int32_t>(TVevInsertMode::InsertShiftDown));
  EXPECT_EQ(Picture(xls), before);
  EXPECT_EQ(XlsCode([&] { xls.MoveRange(TXlsCellRange(2, 2, 3, 3), 3, 3, TVevInsertMode::InsertShiftDown, false); }), 67);
  EXPECT_EQ(XlsCode([&] {
              xls.MoveRange(TXlsCellRange(2, 2, 3, 3), TVevConsts::Get_Max_Rows() + 1, 1, TVevInsertMode::RepeatDown, false);
            }),
            70);
  EXPECT_EQ(Picture(xls), before);
  // Rows 5-6 moved to row 2 with whole rows: the gap closes.
  xls.MoveRange(TXlsCellRange(5, 1, 6, 1), 2, 1, TVevInsertMode::InsertWholeRows, false);
  EXPECT_EQ(Picture(xls), "11 12 13 14 .|51 52 53 54 .|61 62 63 64 .|21 22 23 24 .|31 32 33 34 .|41 42 43 44 .|. . . . .|. . . . .|");
  // Moving over cells replaces them.
  xls.MoveRange(TXlsCellRange(1, 1, 1, 2), 2, 3, TVevInsertMode::RepeatDown, false);
  EXPECT_EQ(Picture(xls, 2, 4), ". . 13 14|51 52 11 12|");
}

TEST(XlsFileRangesTest, MergedCellsAndRowSettingsFollow) {
  TXlsFile xls;
  xls.NewFile(1);
  Fill(xls);
  xls.MergeCells(3, 1, 4, 2);
  xls.MergeCells(1, 3, 1, 4);
  xls.SetRowHeight(3, 500);
  xls.InsertAndCopyRange(TXlsCellRange(3, 1, 4, 1), 2, 1, 1, TVevInsertMode::InsertWholeRows);
  // The source moved to rows 5-6 and its copy fills rows 2-3.
  EXPECT_EQ(xls.CellMergedBounds(5, 2), TXlsCellRange(5, 1, 6, 2));
  EXPECT_EQ(xls.CellMergedBounds(2, 1), TXlsCellRange(2, 1, 3, 2));
  EXPECT_EQ(xls.CellMergedBounds(1, 4), TXlsCellRange(1, 3, 1, 4));
  EXPECT_EQ(xls.GetRowHeight(2), 500);
  EXPECT_EQ(xls.GetRowHeight(5), 500);
  EXPECT_EQ(xls.Get_CellMergedListCount(), 3);
  // Deleting the rows of a merged area removes it; deleting a part shrinks it.
  xls.DeleteRange(TXlsCellRange(2, 1, 3, 1), TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(xls.Get_CellMergedListCount(), 2);
  xls.DeleteRange(TXlsCellRange(3, 1, 3, 1), TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(xls.CellMergedBounds(3, 1), TXlsCellRange(3, 1, 3, 2));
  // Merging over existing areas joins them; the file keeps them.
  xls.MergeCells(1, 2, 3, 3);
  TXlsFile back;
  Reopen(xls, back);
  EXPECT_EQ(back.Get_CellMergedListCount(), 1);
  EXPECT_EQ(back.CellMergedList(1), TXlsCellRange(1, 1, 3, 4));
}

TEST(XlsFileRangesTest, AnInsertionPastTheSheetIsRefusedBeforeAnythingChanges) {
  TXlsFile xls;
  xls.NewFile(1);
  Fill(xls);
  const int maxRow = TVevConsts::Get_Max_Rows() + 1;
  xls.SetCellValue(maxRow, 2, TCellValue(7.0), -1);
  const std::string before = Picture(xls);
  EXPECT_EQ(XlsCode([&] { xls.InsertAndCopyRange(TXlsCellRange(1, 2, 1, 2), 1, 2, 1, TVevInsertMode::InsertShiftDown); }), 49);
  EXPECT_EQ(XlsCode([&] { xls.InsertAndCopyRange(TXlsCellRange(1, 1, 2, 1), maxRow - 1, 1, 2, TVevInsertMode::InsertShiftDown); }),
            43);
  EXPECT_EQ(XlsCode([&] { xls.InsertAndCopyRange(TXlsCellRange(1, 1, 3, 1), 2, 1, 1, TVevInsertMode::InsertShiftDown); }), 43);
  EXPECT_EQ(XlsCode([&] { xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), maxRow, 1, 2, TVevInsertMode::RepeatDown); }), 43);
  EXPECT_EQ(Picture(xls), before);
  int32_t xf = -1;
  EXPECT_EQ(xls.GetCellValue(maxRow, 2, xf).Value, 7.0);
}

TEST(XlsFileRangesTest, CopyingCellsBetweenWorkbooksMapsFormats) {
  TXlsFile source, dest;
  source.NewFile(1);
  dest.NewFile(1);
  const int32_t money = AddFormat(source, u"#,##0.000", true);
  const int32_t plain = AddFormat(source, u"0.0%", false);
  source.SetCellValue(1, 1, TCellValue(1.5), money);
  source.SetCellValue(1, 2, TCellValue(std::u16string(u"text")), money);
  source.SetCellValue(1, 3, TCellValue(0.25), plain);
  const int32_t before = dest.Get_FormatCount();
  for (int c = 1; c <= 3; ++c) dest.CopyCell(source, 1, 1, 1, c, 2, c);
  // One new format per distinct source format.
  EXPECT_EQ(dest.Get_FormatCount(), before + 2);
  EXPECT_EQ(dest.GetCellFormat(2, 1), dest.GetCellFormat(2, 2));
  const TVevFormat mapped = dest.GetFormat(dest.GetCellFormat(2, 1));
  EXPECT_EQ(mapped.Format, u"#,##0.000");
  EXPECT_EQ(mapped.Font.Style, TVevFontStyles::Bold);
  EXPECT_EQ(dest.GetFormat(dest.GetCellFormat(2, 3)).Format, u"0.0%");
  int32_t xf = -1;
  EXPECT_EQ(dest.GetCellValue(2, 2, xf).Text.Value(), u"text");
  // The same format again is reused; an empty source cell empties the destination.
  dest.CopyCell(source, 1, 1, 1, 1, 3, 1);
  EXPECT_EQ(dest.Get_FormatCount(), before + 2);
  dest.CopyCell(source, 1, 1, 5, 5, 3, 1);
  EXPECT_EQ(Picture(dest, 3, 3), ". . .|1 text 0|. . .|");
  // The destination keeps its string after the source is gone.
  source.NewFile(1);
  TXlsFile back;
  Reopen(dest, back);
  EXPECT_EQ(back.GetCellValue(2, 2, xf).Text.Value(), u"text");
}

TEST(XlsFileRangesTest, InsertingSheetsOfAnotherWorkbook) {
  TXlsFile source, dest;
  source.NewFile(2);
  dest.NewFile(1);
  const int32_t bold = AddFormat(source, u"0.00", true);
  source.SetCellValue(1, 1, TCellValue(std::u16string(u"Payee")), bold);
  source.SetCellValue(2, 1, TCellValue(12.5), bold);
  source.SetCellValue(40, 3, TCellValue(true), -1);
  source.SetRowHeight(2, 600);
  source.SetColWidth(3, 5000);
  source.MergeCells(1, 1, 1, 2);
  dest.SetCellValue(1, 1, TCellValue(9.0), -1);

  dest.InsertAndCopySheets(1, 1, 2, &source);
  ASSERT_EQ(dest.Get_SheetCount(), 3);
  for (int sheet : {1, 2}) {
    int32_t xf = -1;
    EXPECT_EQ(dest.GetCellValue(sheet, 1, 1, xf).Text.Value(), u"Payee");
    EXPECT_EQ(dest.GetFormat(xf).Format, u"0.00");
    EXPECT_EQ(dest.GetFormat(xf).Font.Style, TVevFontStyles::Bold);
    EXPECT_EQ(dest.GetCellValue(sheet, 2, 1, xf).Value, 12.5);
    EXPECT_EQ(dest.GetCellValue(sheet, 40, 3, xf).Kind, TCellContentKind::Boolean);
    EXPECT_EQ(dest.GetRowHeight(sheet, 2, false), 600);
    EXPECT_EQ(dest.GetColWidth(sheet, 3, false), 5000);
  }
  // The active sheet keeps its number; the former first sheet is now third.
  EXPECT_EQ(dest.Get_ActiveSheet(), 1);
  int32_t xf = -1;
  EXPECT_EQ(dest.GetCellValue(3, 1, 1, xf).Value, 9.0);
  EXPECT_EQ(dest.CellMergedBounds(1, 2), TXlsCellRange(1, 1, 1, 2));

  TXlsFile back;
  Reopen(dest, back);
  EXPECT_EQ(back.GetCellValue(2, 1, 1, xf).Text.Value(), u"Payee");
  EXPECT_EQ(back.GetFormat(xf).Format, u"0.00");

  // The list form names each copy after its source.
  source.SetCellValue(2, 3, 1, TCellValue(4.0), -1);
  TXlsFile listed;
  listed.NewFile(1);
  const int32_t sheets[] = {2};
  listed.InsertAndCopySheets(sheets, 2, &source);
  ASSERT_EQ(listed.Get_SheetCount(), 2);
  EXPECT_EQ(listed.GetSheetName(2), source.GetSheetName(2));
  EXPECT_EQ(listed.GetCellValue(2, 3, 1, xf).Value, 4.0);
  EXPECT_THROW(listed.InsertAndCopySheets(sheets, 1, nullptr), ESarvexException);
}

// Formula cells move with their cells, and their references follow the rows and columns that
// are inserted or deleted before them.
TEST(XlsFileRangesTest, FormulasFollowInsertedAndDeletedCells) {
  TXlsFile xls;
  xls.NewFile(1);
  Fill(xls);
  xls.SetCellFromString(2, 5, u"=A5+SUM(B1:B4)");
  auto formulaAt = [&](int32_t row, int32_t col) {
    int32_t xf = -1;
    const TCellValue value = xls.GetCellValue(row, col, xf);
    return value.Kind == TCellContentKind::Formula ? morvaine::runtime::Utf16ToUtf8(value.Text.Value()) : std::string("-");
  };
  ASSERT_EQ(formulaAt(2, 5), "=A5+SUM(B1:B4)");
  xls.InsertAndCopyRange(TXlsCellRange(1, 1, 1, 1), 1, 1, 2, TVevInsertMode::InsertWholeRows, 2);
  EXPECT_EQ(formulaAt(4, 5), "=A7+SUM(B3:B6)");
  xls.DeleteRange(TXlsCellRange(5, 1, 5, 1), TVevInsertMode::InsertWholeRows);
  EXPECT_EQ(formulaAt(4, 5), "=A6+SUM(B3:B5)");
  xls.DeleteRange(TXlsCellRange(1, 1, 1, 1), TVevInsertMode::InsertWholeColumns);
  EXPECT_EQ(formulaAt(4, 4), "=#REF!+SUM(A3:A5)");
}
