// The sheet's own settings, rows and columns, window and the sheet list, on sheets made in memory.
#include <gtest/gtest.h>

#include "../records/RecordingStream.h"
#include "../core/ErrorOf.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/PageSetup.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/SortAndFilter.h"
#include "sarvex/records/Window.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/MacroSheet.h"
#include "sarvex/workbook/RowColSize.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/VevUnsupportedSheet.h"
#include "sarvex/workbook/WorkSheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;
using sarvex::test::XlsErrorOf;

namespace {

// Globals is declared before Sheet, because the sheet is built with its address and must be
// destroyed before it.
struct TSheetNewSheet {
  TSheetNewSheet() : Sheet(&Globals, false, false, NewGuid()) { Sheet.EnsureRequiredRecords(); }
  TWorkbookGlobals Globals;
  TWorkSheet Sheet;
};

} // namespace

TEST(Sheet, NewSheetIsWritableAndMeasuredExactly) {
  TSheetNewSheet t;
  TRecordingStream out;
  TSaveData save(0, nullptr, nullptr, &t.Globals, 0);
  t.Sheet.SaveToStream(out, save);
  // The size is worked out without writing, so it must match the stream to the byte, or positions
  // computed from it would be wrong.
  EXPECT_EQ(t.Sheet.TotalSize(nullptr, false), static_cast<int64_t>(out.Bytes.size()));
  // BOF of a worksheet first, EOF last.
  ASSERT_GE(out.Bytes.size(), 24u);
  // The header is id 0x0809 and a length. Byte 6 is the third byte of the body, the sheet kind,
  // and 0x10 is a worksheet.
  EXPECT_EQ(out.Bytes[0], 0x09);
  EXPECT_EQ(out.Bytes[1], 0x08);
  EXPECT_EQ(out.Bytes[6], 0x10);
  EXPECT_EQ(std::vector<uint8_t>(out.Bytes.end() - 4, out.Bytes.end()), (std::vector<uint8_t>{0x0A, 0, 0, 0}));

  // A sheet without BOF or EOF is not written.
  t.Sheet.EOF_.reset();
  TRecordingStream none;
  // Saving and measuring refuse alike, so a size can't be had for a sheet that can't be written.
  EXPECT_EQ(XlsErrorOf([&] { t.Sheet.SaveToStream(none, save); }), XlsErr::ErrSectionNotLoaded);
  EXPECT_EQ(XlsErrorOf([&] { t.Sheet.TotalSize(nullptr, false); }), XlsErr::ErrSectionNotLoaded);
}

TEST(Sheet, ZoomViewAndMarginsFallBackToTheirDefaults) {
  TSheetNewSheet t;
  TSheet& s = t.Sheet;
  EXPECT_EQ(s.Get_Zoom(), 100);
  TXlsMargins margins;
  s.Get_Margins(margins);
  // The defaults are 1.9 cm at the sides and 2.5 cm at top and bottom, turned into inches by
  // dividing by 2.54.
  EXPECT_DOUBLE_EQ(margins.Left, 1.9 / 2.54);
  EXPECT_DOUBLE_EQ(margins.Right, 1.9 / 2.54);
  EXPECT_DOUBLE_EQ(margins.Top, 2.5 / 2.54);
  EXPECT_DOUBLE_EQ(margins.Bottom, 2.5 / 2.54);

  // Page break preview with zoom 0 takes 60; normal view with zoom 0 takes 100.
  s.SetSheetView(TSheetView::Create(2, true, true, 0, 0, 0));
  EXPECT_EQ(s.GetViewType(), 2);
  EXPECT_EQ(s.Get_Zoom(), 60);
  s.SetSheetView(TSheetView::Create(0, true, true, 0, 0, 0));
  EXPECT_EQ(s.GetViewType(), 0);
  EXPECT_EQ(s.Get_Zoom(), 100);
  // Page layout view has a zoom of its own in the last argument; the two zeros before it belong to
  // the other views. Get_Zoom gives the one for the view shown, 150.
  s.SetSheetView(TSheetView::Create(1, false, true, 0, 0, 150));
  EXPECT_EQ(s.GetViewType(), 1);
  EXPECT_EQ(s.Get_Zoom(), 150);
  TSheetView view;
  s.GetSheetView(view);
  EXPECT_FALSE(view.ShowWhiteSpace);
  EXPECT_TRUE(view.ShowRuler);
  EXPECT_EQ(view.ZoomScalePageLayoutView, 150);
  // The zoom goes to the view shown.
  s.Set_Zoom(120);
  // Still in page layout view, so Set_Zoom(120) must replace the 150 read above.
  s.GetSheetView(view);
  EXPECT_EQ(view.ZoomScalePageLayoutView, 120);

  s.Set_Margins(TXlsMargins::Create(1, 2, 3, 4, 0.5, 0.25));
  s.Get_Margins(margins);
  EXPECT_EQ(margins, TXlsMargins::Create(1, 2, 3, 4, 0.5, 0.25));
}

TEST(Sheet, PrintOptionsOutsideAWordAreRefused) {
  TSheetNewSheet t;
  // Kept to show that a refused value leaves the old options in place, not just that an error is
  // raised.
  const int32_t before = t.Sheet.Get_PrintOptions();
  // The options are stored in 16 bits, so the values just below 0 and just above 65535 are the
  // nearest ones refused.
  for (int32_t value : {-1, 65536}) {
    EXPECT_EQ(sarvex::test::ErrorOf([&] { t.Sheet.Set_PrintOptions(value); }),
              XlsMessages::GetString(XlsErr{31}, {value, u"PrintOptions", 0, 65535}));
    EXPECT_EQ(t.Sheet.Get_PrintOptions(), before);
  }
  t.Sheet.Set_PrintOptions(0x0002);
  // Bit 0x0004 marks the print settings as not initialised. Setting the options to 0x0002 must
  // leave it clear, so masking with 0x0006 gives 0x0002 alone.
  EXPECT_EQ(t.Sheet.Get_PrintOptions() & 0x0006, 0x0002);
}

TEST(Sheet, PrinterDriverSettingsComeAndGoWithThePlsRecord) {
  TSheetNewSheet t;
  EXPECT_TRUE(t.Sheet.Get_PrinterDriverSettings().IsNull());
  // Longer than the 8224 bytes a single BIFF8 record body may hold, so the round trip also covers
  // data too big for one record.
  std::vector<uint8_t> data(9000);
  // Steps of 7 run through all 256 byte values before repeating, so a lost or shifted stretch
  // shows up in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  t.Sheet.Set_PrinterDriverSettings(TPrinterDriverSettings::Create(data));
  EXPECT_EQ(t.Sheet.Get_PrinterDriverSettings().GetData(), data);
  // Giving driver settings clears the not-initialised bit, and ResetSheetSettings below sets it
  // again while dropping the data.
  EXPECT_EQ(t.Sheet.PageSetup->Setup->GetPrintOptions(false) & 0x0004, 0);
  t.Sheet.ResetSheetSettings();
  EXPECT_TRUE(t.Sheet.Get_PrinterDriverSettings().IsNull());
  EXPECT_TRUE(t.Sheet.PageSetup->Setup->Get_PrintOptionsNotInit());
}

TEST(Sheet, ColumnWidthsHiddenStateAndOutlines) {
  TSheetNewSheet t;
  TSheet& s = t.Sheet;
  const int32_t def = s.Columns->Get_DefColWidth();
  // Column 5 has no record here, so its width is the sheet's default and its format is -1, meaning
  // none.
  EXPECT_EQ(s.GetColWidth(5, true), def);
  EXPECT_EQ(s.GetColFormat(5), -1);

  s.SetColWidth(2, 3000);
  s.SetColHidden(2, true);
  EXPECT_TRUE(s.GetColHidden(2));
  // With true the hidden state counts and the width is 0. With false the stored 3000 comes back,
  // so hiding loses nothing.
  EXPECT_EQ(s.GetColWidth(2, true), 0);
  EXPECT_EQ(s.GetColWidth(2, false), 3000);

  // Showing a hidden column of width 0 gives it the default width.
  s.SetColWidth(3, 0);
  s.SetColHidden(3, true);
  s.SetColHidden(3, false);
  EXPECT_FALSE(s.GetColHidden(3));
  EXPECT_EQ(s.GetColWidth(3, false), def);

  // Hiding a column without a record creates one; showing one does not.
  s.SetColHidden(7, false);
  EXPECT_FALSE(s.HasCol(7));
  s.SetColHidden(8, true);
  EXPECT_TRUE(s.HasCol(8));

  // Collapsing a column without an outline level changes nothing.
  const int32_t options = s.GetColOptions(2);
  // Column 2 has a record but outline level 0, so the call must leave its options untouched.
  s.CollapseCols(2, 1, true, 1);
  EXPECT_EQ(s.GetColOptions(2), options);
  s.SetColOutlineLevel(4, 4, 2);
  EXPECT_EQ(s.GetColOutlineLevel(4), 2);
  EXPECT_TRUE(s.SheetGlobals->Guts->RecalcGuts);
  // Bit 0x0001 hides the column and 0x1000 marks it collapsed. Column 4 has level 2: collapsing
  // from level 2 hides it, while collapsing from level 3 shows it again, leaving 0x1000 alone.
  s.CollapseCols(4, 2, true, 1);
  EXPECT_EQ(s.GetColOptions(4) & 0x1001, 0x1001);
  s.CollapseCols(4, 3, true, 1);
  EXPECT_EQ(s.GetColOptions(4) & 0x1001, 0x1000);

  // Formats: negative counts as 0 on a column with a record, creates none without one.
  s.SetColFormat(2, 5, false);
  EXPECT_EQ(s.GetColFormat(2), 5);
  // Changing the format of a column that already has a record must not reset its width.
  EXPECT_EQ(s.GetColWidth(2, false), 3000);
  s.SetColFormat(2, -1, false);
  EXPECT_EQ(s.GetColFormat(2), 0);
  s.SetColFormat(20, -1, false);
  EXPECT_FALSE(s.HasCol(20));
}

TEST(Sheet, RowsHeightsHiddenStateAndFormats) {
  TSheetNewSheet t;
  TSheet& s = t.Sheet;
  s.Set_DefRowHeight(300);
  // Row 4 doesn't exist, so the sheet's default height and the format -1 are given, and setting a
  // negative format below creates no row.
  EXPECT_EQ(s.GetRowHeight(4, false), 300);
  EXPECT_EQ(s.GetRowFormat(4), -1);
  s.SetRowFormat(4, -1, false);
  EXPECT_FALSE(s.Cells->HasRow(4));

  s.SetRowHeight(1, 400);
  s.SetRowHidden(2, true);
  EXPECT_TRUE(s.GetRowHidden(2));
  EXPECT_EQ(s.GetRowHeight(2, true), 0);
  // Rows 0..3: 300 + 400 + 0 (hidden) + 300.
  EXPECT_EQ(s.CalcHeight(0, 4), 255 * 1000);
  // The end row is not counted, so 0 to 4 covers four rows and 3 to 3 covers none. Swapping the
  // ends gives the same sum with a minus sign. Heights are scaled by 255.
  EXPECT_EQ(s.CalcHeight(4, 0), -255 * 1000);
  EXPECT_EQ(s.CalcHeight(3, 3), 0);

  // Resetting a row's cells: a blank that looks like its column goes, other cells take the format.
  s.Cells->SetValue(1, 0, 5.0, 3);
  s.Cells->AddRecord(TCell::CreateBlank(1, 3), 1);
  s.SetRowFormat(1, 0, true);
  EXPECT_EQ(s.GetRowFormat(1), 0);
  EXPECT_EQ(s.Cells->Cells(1)->Count(), 1);
  EXPECT_EQ(s.Cells->Cells(1)->Get_Item(0).Get_XF(), 0);

  // Level 0 is what a missing row already has, so it creates none; level 3 needs a row to hold it.
  s.SetRowOutlineLevel(9, 0);
  EXPECT_FALSE(s.Cells->HasRow(9));
  s.SetRowOutlineLevel(9, 3);
  EXPECT_EQ(s.GetRowOutlineLevel(9), 3);
}

TEST(Sheet, DefaultRowHeightToShow) {
  TSheetGlobals settings;
  // Settings without a default height record still answer, with 255.
  EXPECT_EQ(settings.VisualDefRowHeight(nullptr, true), 255);
  settings.EnsureRequiredRecords();
  settings.DefaultRowHeight->Set_Height(320);
  EXPECT_EQ(settings.VisualDefRowHeight(nullptr, false), 320);
  // With flag 0x02 rows are hidden by default, so the height to show is 0 whatever the stored 320
  // says and whether or not the font is asked for.
  settings.DefaultRowHeight->Set_Flags(0x02);
  for (bool useFont : {false, true}) EXPECT_EQ(settings.VisualDefRowHeight(nullptr, useFont), 0);
}

TEST(Sheet, PanesFreezeAndSplit) {
  TSheetNewSheet t;
  TSheet& s = t.Sheet;
  EXPECT_EQ(s.GetFrozenPanes(), std::make_pair(0, 0));
  // A window without panes uses pane 3 for its selection.
  EXPECT_EQ(s.GetActivePaneForSelection(), 3);
  s.FreezePanes(2, 1);
  EXPECT_EQ(s.GetFrozenPanes(), std::make_pair(2, 1));
  // Frozen and split panes share one pane record, told apart by the frozen flag, so the getter for
  // the kind not in use gives zeros.
  EXPECT_EQ(s.GetSplitWindow(), std::make_pair(0, 0));
  // The lower pane can't begin inside the two frozen rows.
  EXPECT_GE(s.Window->Pane->FirstVisibleRow, 2);
  s.FreezePanes(0, 0);
  // Freezing at 0, 0 removes the pane and clears the flag. A flag left set without a pane would
  // make the window inconsistent.
  EXPECT_EQ(s.Window->Pane, nullptr);
  EXPECT_FALSE(s.Window->Window2->Get_IsFrozen());

  // SplitWindow and GetSplitWindow take the two offsets in opposite order: 500, 700 goes in and
  // 700, 500 comes out.
  s.SplitWindow(500, 700);
  EXPECT_EQ(s.GetSplitWindow(), std::make_pair(700, 500));
  EXPECT_EQ(s.GetFrozenPanes(), std::make_pair(0, 0));
  s.ScrollWindow(0, 40, 9);
  EXPECT_EQ(s.GetWindowScroll(0), std::make_pair(40, 9));
  // Scrolling pane 3 is separate from pane 0, and both take the row before the column.
  s.ScrollWindow(3, 5, 6);
  EXPECT_EQ(s.GetWindowScroll(3), std::make_pair(5, 6));

  TRecordingStream out;
  TSaveData save(0, nullptr, nullptr, &t.Globals, 0);
  s.SaveToStream(out, save);
  // Measures again now that the window has a pane, which the new sheet in the first test lacks.
  EXPECT_EQ(s.TotalSize(nullptr, false), static_cast<int64_t>(out.Bytes.size()));
}

TEST(Sheet, TabColorCodeNameAndProtectionOptions) {
  TSheetNewSheet t;
  TSheet& s = t.Sheet;
  EXPECT_TRUE(s.GetSheetTabColor().Get_IsAutomatic());
  s.SetSheetTabColor(TExcelColor::FromArgb(uint8_t{0xFF}, uint8_t{0x10}, uint8_t{0x20}));
  EXPECT_NE(s.SheetExt, nullptr);
  // An automatic colour is stored as no record at all, so setting it drops the one made above. An
  // empty code name below works the same way.
  s.SetSheetTabColor(TExcelColor::Automatic());
  EXPECT_EQ(s.SheetExt, nullptr);

  s.Set_CodeName(u"Sheet9");
  EXPECT_EQ(s.Get_CodeName(), u"Sheet9");
  s.Set_CodeName(u"");
  EXPECT_EQ(s.CodeName, nullptr);

  // Starts from the sheet's own options and changes two, so the comparison also covers the fields
  // left at their defaults.
  TSheetProtectionOptions options = s.GetSheetProtectionOptions();
  EXPECT_TRUE(options.SelectLockedCells);
  options.Contents = true;
  options.InsertRows = true;
  s.SetSheetProtectionOptions(options);
  EXPECT_EQ(s.GetSheetProtectionOptions(), options);
}

TEST(Sheet, RemovingTheAutoFilterClearsItsStateAndRecords) {
  TSheetNewSheet t;
  TSheet& s = t.Sheet;
  EXPECT_FALSE(s.HasAutoFilter());
  // The filter state is set by hand in three places: the count, the kept records and the filter
  // mode. Removing the filter has to clear all three, or the sheet would be saved with parts of a
  // filter.
  s.SortAndFilter->AutoFilter->FilterCount = 2;
  s.SortAndFilter->AutoFilter->Records.Add(std::make_unique<TxBaseRecord>(0x009E, std::vector<uint8_t>(4, 1)));
  s.SortAndFilter->FilterMode = true;
  EXPECT_TRUE(s.HasAutoFilter());
  s.RemoveAutoFilter();
  EXPECT_FALSE(s.HasAutoFilter());
  EXPECT_EQ(s.SortAndFilter->AutoFilter->Records.Get_Count(), 0);
  EXPECT_FALSE(s.SortAndFilter->FilterMode);
}

TEST(Sheet, RowColSizeAnswersWithOneBasedRowsAndColumns) {
  TSheetNewSheet t;
  TSheet& s = t.Sheet;
  s.Set_DefRowHeight(300);
  // The sheet counts from 0 and RowColSize from 1, so sheet row 0 is asked for as row 1 below and
  // sheet column 1 as column 2.
  s.SetRowHeight(0, 500);
  s.SetColWidth(1, 4000);
  s.SetColHidden(1, true);
  RowColSize sizes(100, 1.0, 1.0, &s);
  EXPECT_FALSE(sizes.IsEmptyRow(1));
  // Row 2 has no record, yet its height is still answered with the default 300.
  EXPECT_TRUE(sizes.IsEmptyRow(2));
  EXPECT_EQ(sizes.GetRowHeight(1, false), 500);
  EXPECT_EQ(sizes.GetRowHeight(2, false), 300);
  EXPECT_EQ(sizes.DefaultRowHeightVisual(false), 300);
  EXPECT_EQ(sizes.GetColWidth(2, true), 0);
  EXPECT_EQ(sizes.GetColWidth(2, false), 4000);
  EXPECT_EQ(sizes.GetColWidth(3, false), s.Columns->Get_DefColWidth());
  EXPECT_FALSE(sizes.Get_ShowFormulaText());
  sizes.Set_ShowFormulaText(true);
  // Setting the option goes through to the sheet's own window record.
  EXPECT_TRUE(s.Window->Window2->Get_ShowFormulaText());
  TCachedFontWidth cache;
  cache.FontName = u"Arial";
  cache.Font0Width = 7;
  sizes.SetCachedFont0(cache);
  // A new RowColSize on the same sheet reads the font width back, so the cache must not live in
  // the wrapper, which may be short-lived.
  EXPECT_EQ(RowColSize(100, 1, 1, &s).GetCachedFont0(), cache);

  // A sheet made without a window reads no formulas shown.
  TWorkSheet bare(&t.Globals, true, false, NewGuid());
  EXPECT_FALSE(RowColSize(100, 1, 1, &bare).Get_ShowFormulaText());
}

TEST(SheetList, OwnsItsSheetsAndChecksPositions) {
  // Declared before the list so that it outlives the sheets, which hold its address.
  TWorkbookGlobals globals;
  TSheetList list;
  const TGuid ids[] = {NewGuid(), NewGuid(), NewGuid()};
  EXPECT_EQ(list.Add(std::make_unique<TWorkSheet>(&globals, false, false, ids[0])), 0);
  // Uses ids[2] at position 1 on purpose: the insertion below pushes this sheet to 2, so that
  // positions and ids match.
  EXPECT_EQ(list.Add(std::make_unique<TMacroSheet>(&globals, false, false, ids[2])), 1);
  list.Insert(1, std::make_unique<TVevUnsupportedSheet>(&globals, false, false, ids[1]));
  EXPECT_EQ(list.Get_Count(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(list.FindSheetID(ids[i]), i);
  EXPECT_EQ(list.FindSheetID(NewGuid()), -1);
  EXPECT_EQ(list.Get_Item(1)->Get_SheetType(), TSheetType::Other);
  EXPECT_EQ(list.Get_Item(2)->Get_SheetType(), TSheetType::Macro);

  // With three sheets the valid positions are 0 to 2, and these are the nearest ones outside.
  // Reading and replacing check alike.
  for (int32_t bad : {-1, 3}) {
    EXPECT_THROW(list.Get_Item(bad), EArgumentOutOfRangeException);
    EXPECT_THROW(list.Set_Item(bad, std::make_unique<TWorkSheet>(&globals, false, false, NewGuid())),
                 EArgumentOutOfRangeException);
  }
  EXPECT_THROW(list.Insert(4, std::make_unique<TWorkSheet>(&globals, false, false, NewGuid())),
               EArgumentOutOfRangeException);

  // Deleting more sheets than remain stops at the end.
  list.DeleteSheets(1, 5);
  EXPECT_EQ(list.Get_Count(), 1);
  EXPECT_EQ(list.FindSheetID(ids[0]), 0);
  // A start beyond the end deletes nothing and raises no error, unlike the checked access above.
  list.DeleteSheets(3, 1);
  EXPECT_EQ(list.Get_Count(), 1);
}
