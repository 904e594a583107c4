/*
 * Exercises a column list that stores column settings as runs, each run covering neighbouring
 * columns with one width, format index and options value. The tests change a list through setters,
 * raw records or range operations, then compare its runs as text, so joins, splits and ordering
 * show up directly. Most lists are built without a workbook. Steps within a test build on the list
 * left by earlier ones, so changing one call shifts the expectations after it.
 */
#include "sarvex/workbook/ColInfoList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../records/RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/SheetSettingsRecords.h"
#include "sarvex/workbook/ExcelMetrics.h"
#include "sarvex/workbook/SheetInfo.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

// The runs as "first-last:width/xf/options".
std::string ColInfoListRuns(const TColInfoList& list) {
  std::string r;
  // Walks by position in the list, not by column number, so columns without a run leave a gap in
  // the text.
  for (int32_t i = 0; i < list.Get_Count(); ++i) {
    const TColInfo* c = list.ColumnAtPos(i);
    r += (r.empty() ? "" : " ") + std::to_string(c->FirstCol) + "-" + std::to_string(c->LastCol) + ":" +
         std::to_string(c->Width) + "/" + std::to_string(c->XF) + "/" + std::to_string(c->Options);
  }
  return r;
}

// Builds the 12-byte record body: five 16-bit fields, low byte first, then two zero bytes. A width
// of 3000 (0x0BB8) becomes B8 0B.
std::vector<uint8_t> ColInfoBody(int first, int last, int width, int xf, int options) {
  return {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(last),
          static_cast<uint8_t>(last >> 8), static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
          static_cast<uint8_t>(xf),   static_cast<uint8_t>(xf >> 8),     static_cast<uint8_t>(options),
          static_cast<uint8_t>(options >> 8), 0, 0};
}

} // namespace

TEST(ExcelMetricsTest, DefaultColumnWidthConversions) {
  struct Case {
    int32_t chars, units;
  };
  // Each pair is checked in both directions, so at these points the conversions must be exact
  // inverses. Zero characters still take 120 units.
  for (const Case c : {Case{8, 2340}, Case{10, 2925}, Case{9, 2631}, Case{0, 120}, Case{255, 71275}}) {
    EXPECT_EQ(TExcelMetrics::DefColWidthAdapt(c.chars), c.units) << c.chars;
    EXPECT_EQ(TExcelMetrics::InverseDefColWidthAdapt(c.units), c.chars) << c.units;
  }
}

TEST(ColInfoListTest, SettingWidthsJoinsAndSplitsRuns) {
  TColInfoList list(nullptr, true);
  // Set in characters but read back in width units: 10 gives 2925, the default that later steps
  // rely on.
  list.DefColWidth = 10;
  EXPECT_EQ(list.Get_DefColWidth(), 2925);
  list.SetColWidth(2, 4, 3000);
  // Column 5 touches run 2-4 and matches it in width, format and options, so the two become 2-5.
  list.SetColWidth(5, 5, 3000);
  EXPECT_EQ(ColInfoListRuns(list), "2-5:3000/0/2");
  list.SetColWidth(3, 3, 4000);
  EXPECT_EQ(ColInfoListRuns(list), "2-2:3000/0/2 3-3:4000/0/2 4-5:3000/0/2");
  // The default width creates no run where there is none; a run keeps it as its own width.
  list.SetColWidth(7, 8, 2925);
  list.SetColWidth(2, 2, 2925);
  EXPECT_EQ(ColInfoListRuns(list), "2-2:2925/0/2 3-3:4000/0/2 4-5:3000/0/2");

  list.SetColFormat(0, 9, -1);
  EXPECT_EQ(ColInfoListRuns(list), "2-2:2925/0/2 3-3:4000/0/2 4-5:3000/0/2");
  // Run 4-5 takes the format and keeps its width. Column 6 had no run, so it gets one at the
  // default 2925 without option 2, the mark of an own width.
  list.SetColFormat(4, 6, 7);
  EXPECT_EQ(ColInfoListRuns(list), "2-2:2925/0/2 3-3:4000/0/2 4-5:3000/7/2 6-6:2925/7/0");
  // Hiding sets option bit 1, so column 6 goes from 0 to 1.
  list.SetColHidden(3, 6, true);
  EXPECT_EQ(list.GetColOptions(6), 1);
  EXPECT_TRUE(list.ColumnAtCol(3)->IsHidden());
  // Level 9 reads back as 1, which is what the low three bits of 9 give. Column 0 had no run until
  // this call.
  list.SetColOutlineLevel(0, 0, 9);
  EXPECT_EQ(list.ColumnAtCol(0)->GetColOutlineLevel(), 1);
  TGutsRecord guts;
  list.CalcGuts(guts);
  EXPECT_EQ(guts.Get_ColLevel(), 2); // one outline level: two levels of buttons
  EXPECT_EQ(list.GetXF(5), 7);
  EXPECT_EQ(list.GetXF(100), 0);
  // The overload with an output argument leaves it untouched for a column without a run, hence the
  // 42, while the other returns 0.
  int32_t xf = 42;
  list.GetXF(100, xf);
  EXPECT_EQ(xf, 42);
}

TEST(ColInfoListTest, DefaultWidthFromStandardWidthOrDefColWidth) {
  TColInfoList fromStd(nullptr, true);
  fromStd.StandardWidth = 2500;
  fromStd.SetColWidth(1, 1, 5000);
  fromStd.SetColFormat(2, 2, 3); // width follows the default
  EXPECT_EQ(fromStd.Get_DefColWidth(), 2500);
  // Column 2 has no width of its own and moves from 2500 to 3000 with the default; column 1 keeps
  // 5000.
  fromStd.Set_DefColWidth(3000);
  EXPECT_EQ(fromStd.ColumnAtCol(1)->Width, 5000);
  EXPECT_EQ(fromStd.ColumnAtCol(2)->Width, 3000);
  EXPECT_EQ(fromStd.Get_DefColWidth(), 3000);

  TColInfoList fromDef(nullptr, true);
  fromDef.DefColWidth = 10;
  fromDef.SetColFormat(2, 2, 3);
  // Here the default came from 10 characters, with no StandardWidth set, so column 2 stays at 2925
  // and gains option 2.
  fromDef.Set_DefColWidth(3000);
  EXPECT_EQ(fromDef.ColumnAtCol(2)->Width, 2925);
  EXPECT_EQ(fromDef.ColumnAtCol(2)->Options & 2, 2); // keeps its width, now as its own

  TColInfoList dialog(nullptr, false);
  // With false passed to the constructor, 2925 units are stored as 10 characters and no standard
  // width takes up space.
  dialog.Set_DefColWidth(2925);
  EXPECT_EQ(dialog.DefColWidth, 10);
  EXPECT_EQ(dialog.StandardWidthSize(), 0);
  dialog.FixedWidth = true;
  EXPECT_EQ(dialog.Get_DefColWidth(), 256);
}

TEST(ColInfoListTest, ColInfoRecordsReadAndWritten) {
  TColInfoList list(nullptr, true);
  // A last column of 255 is read as reaching the end of the sheet, 16384. Column 3 is added
  // afterwards yet comes first, as runs are kept in column order.
  list.AddBiff8Record(TColInfoRecord(ColInfoBody(10, 255, 3000, 16, 0x0102), nullptr));
  list.AddBiff8Record(TColInfoRecord(ColInfoBody(3, 3, 1000, 15, 0), nullptr));
  list.AddBiff8Record(TColInfoRecord(ColInfoBody(6, 5, 1000, 15, 0), nullptr)); // last before first: dropped
  // Some writers leave out the last reserved byte; one more missing is no COLINFO.
  EXPECT_EQ(TColInfoRecord(std::vector<uint8_t>(11, 0), nullptr).Data.size(), 12u);
  EXPECT_THROW(TColInfoRecord(std::vector<uint8_t>(10, 0), nullptr), ESarvexException);
  EXPECT_EQ(ColInfoListRuns(list), "3-3:1000/15/0 10-16384:3000/16/258");
  EXPECT_EQ(list.Get_ColCount(), 4); // the run to the end of the sheet is not counted
  EXPECT_EQ(list.CalcLastXF(), 16);

  TRecordingStream s;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  list.SaveToStream(s, save, nullptr);
  // The computed size must equal the bytes written: 6 for the default width plus 16 for each of
  // two runs, 38 here.
  EXPECT_EQ(static_cast<int64_t>(s.Bytes.size()), list.TotalSizeNoStdWidth(nullptr));
  // In the second run the end 16384 is written as 256 (0, 1), and options 258 as 2, 1.
  const std::vector<uint8_t> expected = {0x55, 0, 2, 0, 8, 0,                                  // DEFCOLWIDTH
                                         0x7D, 0, 12, 0, 3, 0, 3, 0, 0xE8, 3, 15, 0, 0, 0, 0, 0, // XF 15 + 0 styles
                                         0x7D, 0, 12, 0, 10, 0, 0, 1, 0xB8, 0x0B, 16, 0, 2, 1, 0, 0};
  EXPECT_EQ(s.Bytes, expected);

  // Only columns of the range, cut to it; runs beyond column 255 never.
  TColInfoList far(nullptr, true);
  far.SetColWidth(300, 310, 999);
  far.SetColWidth(4, 8, 999);
  const TXlsCellRange range(0, 5, 0, 6);
  TRecordingStream r;
  far.SaveToStream(r, save, &range);
  EXPECT_EQ(static_cast<int64_t>(r.Bytes.size()), far.TotalSizeNoStdWidth(&range));
  ASSERT_EQ(r.Bytes.size(), 22u);
  // Six bytes of default width and a four-byte record header come first, so the first column is at
  // byte 10 and the last at byte 12.
  EXPECT_EQ(r.Bytes[10], 5);
  EXPECT_EQ(r.Bytes[12], 6);
  EXPECT_EQ(far.TotalSizeNoStdWidth(nullptr), 22);

  TColInfoList withStd(nullptr, true);
  withStd.StandardWidth = 2300;
  TRecordingStream w;
  withStd.SaveStandardWidth(w);
  EXPECT_EQ(w.Bytes, (std::vector<uint8_t>{0x99, 0, 2, 0, 0xFC, 0x08}));
}

TEST(ColInfoListTest, InsertDeleteMoveAndCopyColumns) {
  TWorkbookGlobals globals;
  const TSheetInfo here(0, 0, 0, &globals, &globals, nullptr, nullptr, false);
  TColInfoList list(nullptr, true);
  list.SetColWidth(2, 5, 3000);
  list.KeepColsTogether(2, 3, 1, true);
  // The range is two columns wide and the count is 1, so run 2-5 splits at 4 and its tail moves to
  // 6-7.
  list.ArrangeInsertCols(TXlsCellRange(0, 4, 0, 5), 1, here); // two columns at 4
  EXPECT_EQ(ColInfoListRuns(list), "2-3:3000/0/2 6-7:3000/0/2");
  EXPECT_EQ(list.GetKeepColsTogether(3), 1);
  list.ArrangeInsertCols(TXlsCellRange(0, 4, 0, 5), -1, here); // and deleted again: joined
  EXPECT_EQ(ColInfoListRuns(list), "2-5:3000/0/2");

  list.SetColWidth(16380, 16383, 500);
  // A refused insert must leave the list as it was, so the runs are captured first.
  const std::string before = ColInfoListRuns(list);
  EXPECT_THROW(list.ArrangeInsertCols(TXlsCellRange(0, 16383, 0, 16383), 1, here), ESarvexException);
  EXPECT_EQ(ColInfoListRuns(list), before);
  // Two columns at 0 shift 16380 to 16382, while the end stops at 16384 instead of reaching 16385.
  list.ArrangeInsertCols(TXlsCellRange(0, 0, 0, 1), 1, here); // pushes the last run to the sheet's end
  EXPECT_EQ(ColInfoListRuns(list), "4-7:3000/0/2 16382-16384:500/0/2");

  // Columns 4-5 move to 1-2 and leave no run behind; 6-7 stay put.
  list.ArrangeMoveCols(TXlsCellRange(0, 4, 0, 5), 1, here);
  EXPECT_EQ(ColInfoListRuns(list), "1-2:3000/0/2 6-7:3000/0/2 16382-16384:500/0/2");
  // Two copies of the single column 1 fill 20 and 21, so 22 must stay empty.
  list.CopyCols(TXlsCellRange(0, 1, 0, 1), 20, 2, here);
  EXPECT_EQ(list.ColumnAtCol(21)->Width, 3000);
  EXPECT_FALSE(list.HasCol(22));

  TColInfoList copy(nullptr, true);
  copy.CopyFrom(list);
  EXPECT_EQ(ColInfoListRuns(copy), ColInfoListRuns(list));
  EXPECT_THROW(copy.CopyFrom(copy), ESarvexException);
  const auto blocks = copy.GetColumnBlocks(2, 7);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].FirstCol, 2);
  EXPECT_EQ(blocks[1].LastCol, 8);
}

TEST(ColInfoListTest, FormattedBoundsAndMarks) {
  TColInfoList list(nullptr, true);
  EXPECT_EQ(list.MinFormattedCol(), -1);
  list.SetColFormat(3, 4, 2);
  // A run reaching 16384 does not count towards the formatted bounds, so the maximum stays 4.
  list.SetColFormat(10, 16384, 5);
  EXPECT_EQ(list.MinFormattedCol(), 3);
  EXPECT_EQ(list.MaxFormattedCol(), 4);
  TColInfoList tail(nullptr, true);
  tail.SetColFormat(10, 16384, 5);
  // With only such a run, the minimum lies above the maximum, which is 9, the column before the
  // run starts.
  EXPECT_EQ(tail.MinFormattedCol(), 16385);
  EXPECT_EQ(tail.MaxFormattedCol(), 9);

  list.MarkColForAutofit(2, true, 1.5, 0, 10, 0, false);
  // The last argument marks column 3 as merged: it is then not reported as marked and needs no
  // autofit, while the unmarked column 50 does.
  list.MarkColForAutofit(3, true, 0, 0, 0, 0, true);
  EXPECT_TRUE(list.IsColMarkedForAutofit(2));
  EXPECT_FALSE(list.IsColMarkedForAutofit(3));
  EXPECT_TRUE(list.MarkedOrMerged(3));
  EXPECT_FALSE(list.ColNeedsAutofit(3));
  EXPECT_TRUE(list.ColNeedsAutofit(50));
  double adj = 0;
  int32_t fixed = 0, minW = 0, maxW = 0;
  list.GetAutofitInfo(2, adj, fixed, minW, maxW);
  EXPECT_EQ(adj, 1.5);
  EXPECT_EQ(minW, 10);
  list.KeepColsTogether(0, 5, 2, false);
  // Columns 4 and 5 lie in both ranges; column 5 ends with level 3, and column 3, outside the
  // second range, keeps 2.
  list.KeepColsTogether(4, 8, 3, false);
  EXPECT_EQ(list.GetKeepColsTogether(3), 2);
  EXPECT_EQ(list.GetKeepColsTogether(5), 3);
  EXPECT_TRUE(list.HasKeepColsTogether());
  list.Clear();
  EXPECT_EQ(list.Get_Count(), 0);
  EXPECT_EQ(list.Get_DefColWidth(), 2340);
}
