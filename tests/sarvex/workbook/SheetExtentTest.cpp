// The used range of a sheet as its notes and merged areas widen it, and the rows a note keeps.
#include <gtest/gtest.h>

#include <vector>

#include "../records/RecordingStream.h"
#include "sarvex/core/Guid.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/RangeList.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/MergedCells.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/WorkSheet.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

struct TNewSheet {
  TNewSheet() : Sheet(&Globals, false, false, NewGuid()) { Sheet.EnsureRequiredRecords(); }
  TWorkbookGlobals Globals;
  TWorkSheet Sheet;
};

void Put16(std::vector<uint8_t>& b, int32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void AddNote(TSheet& sheet, int32_t row, int32_t col) {
  sheet.Notes->AddRecord(std::make_unique<TNoteRecord>(0, 1, u""), row, col);
}

// A MERGEDCELLS record with a declared count and the areas (top, bottom, left, right) given.
std::unique_ptr<TMergedCells> Merged(int32_t declared, const std::vector<std::vector<int32_t>>& areas) {
  std::vector<uint8_t> b;
  Put16(b, declared);
  for (const auto& a : areas)
    for (int32_t v : a) Put16(b, v);
  TCellMergingRecord record(0x00E5, std::move(b));
  auto entry = std::make_unique<TMergedCells>();
  entry->LoadFromStream(nullptr, record);
  return entry;
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// The DIMENSIONS of the sheet's cell table as saved for that sheet; the size computed beforehand
// must be what is written.
std::vector<uint32_t> SavedDimensions(TNewSheet& t) {
  TRecordingStream out;
  TSaveData save(0, nullptr, nullptr, &t.Globals, 0);
  save.CurrentSheet = &t.Sheet;
  t.Sheet.Cells->SaveToStream(out, save, nullptr);
  EXPECT_EQ(static_cast<int64_t>(out.Bytes.size()), t.Sheet.Cells->TotalSizeAll());
  EXPECT_EQ(U16(out.Bytes, 0), 0x0200);
  return {U32(out.Bytes, 4), U32(out.Bytes, 8), U16(out.Bytes, 12), U16(out.Bytes, 14)};
}

} // namespace

TEST(SheetExtent, NotesAndMergedAreasWidenTheUsedRange) {
  TNewSheet t;
  TCellList& cells = *t.Sheet.Cells;
  cells.SetValue(3, 3, TCellValue(1.0), -1);
  cells.SetValue(5, 4, TCellValue(2.0), -1);

  struct TCase {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> notes;
    std::vector<std::vector<int32_t>> merged; // top, bottom, left, right
    TXlsCellRange expected;
  };
  const TCase cases[] = {
      {"cells only", {}, {}, TXlsCellRange(3, 3, 5, 4)},
      {"note left and below", {{9, 1}}, {}, TXlsCellRange(3, 1, 9, 4)},
      {"note above and right", {{0, 20}}, {}, TXlsCellRange(0, 3, 5, 20)},
      {"merged area around the cells", {}, {{2, 7, 2, 6}}, TXlsCellRange(2, 2, 7, 6)},
      {"merged area inside the cells", {}, {{4, 4, 3, 4}}, TXlsCellRange(3, 3, 5, 4)},
      {"both", {{1, 8}}, {{10, 12, 0, 1}}, TXlsCellRange(1, 0, 12, 8)},
      // An area whose corners come in the wrong order is dropped as it is read.
      {"reversed corners", {}, {{12, 10, 9, 7}}, TXlsCellRange(3, 3, 5, 4)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    t.Sheet.Notes = std::make_unique<TNoteList>();
    for (const auto& [row, col] : c.notes) AddNote(t.Sheet, row, col);
    t.Sheet.MergedCells->Clear();
    if (!c.merged.empty()) t.Sheet.MergedCells->Add(Merged(static_cast<int32_t>(c.merged.size()), c.merged));

    TXlsCellRange used;
    cells.UsedRange(&t.Sheet, used);
    EXPECT_EQ(used, c.expected);
    EXPECT_EQ(SavedDimensions(t), (std::vector<uint32_t>{static_cast<uint32_t>(c.expected.Top),
                                                         static_cast<uint32_t>(c.expected.Bottom + 1),
                                                         static_cast<uint32_t>(c.expected.Left),
                                                         static_cast<uint32_t>(c.expected.Right + 1)}));
    // Without the sheet only the cells count.
    cells.UsedRange(used);
    EXPECT_EQ(used, TXlsCellRange(3, 3, 5, 4));
  }

  // An empty store with only a merged area reports that area's rows and columns.
  TNewSheet empty;
  empty.Sheet.MergedCells->Add(Merged(1, {{4, 6, 2, 3}}));
  TXlsCellRange used;
  empty.Sheet.Cells->UsedRange(&empty.Sheet, used);
  EXPECT_EQ(used, TXlsCellRange(0, 2, 6, 3));
}

TEST(SheetExtent, MergedCellsRecordNeverReadsPastItsBody) {
  // A count of 5 with one area and a half is an error of the file; a count of 0 reads nothing.
  EXPECT_THROW(Merged(5, {{1, 2, 3, 4}, {9, 9}}), ESarvexException);
  EXPECT_EQ(Merged(0, {{1, 2, 3, 4}})->MergedCount(), 0);
  const auto merged = Merged(1, {{1, 2, 3, 4}, {9, 9}});
  ASSERT_EQ(merged->MergedCount(), 1);
  EXPECT_EQ(merged->MergedCellOneBased(0), TXlsCellRange(2, 4, 3, 5));
}

TEST(SheetExtent, EmptyRowsKeepTheirRowRecordWhileTheyHoldANote) {
  TNewSheet t;
  TCellList& cells = *t.Sheet.Cells;
  for (int32_t row : {2, 4, 6}) cells.AddRow(row);
  cells.SetValue(0, 0, TCellValue(1.0), -1);
  AddNote(t.Sheet, 4, 1);

  t.Sheet.DeleteEmptyRowRecords();
  EXPECT_TRUE(cells.HasRow(0));
  EXPECT_FALSE(cells.HasRow(2));
  EXPECT_TRUE(cells.HasRow(4));
  EXPECT_FALSE(cells.HasRow(6));
  EXPECT_EQ(cells.Get_Count(), 5); // the trailing row went with its row list
}
