// The used range of a sheet as its notes and merged areas widen it, and the rows a note keeps. In an
// XLS save every row of a merged area gets a ROW record spanning it, and every cell of it without a
// record a blank (BLANK or MULBLANK) with the format of the area's first cell, as readers of the
// format expect; the workbook itself gains no cell. Areas too large for that keep their rows and
// their first cell's blank.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "../records/RecordingStream.h"
#include "../xls/Ole2Contents.h"
#include "runtime/Stream.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/Guid.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/MemoryDataStream.h"
#include "sarvex/records/MiscRecordList.h"
#include "sarvex/records/RangeList.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/MergedCells.h"
#include "sarvex/workbook/NoteList.h"
#include "sarvex/workbook/WorkSheet.h"
#include "sarvex/workbook/Workbook.h"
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
  EXPECT_EQ(static_cast<int64_t>(out.Bytes.size()), t.Sheet.Cells->TotalSheetSize(&t.Sheet, nullptr));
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

// The merged areas' cells in whole XLS saves, through the workbook object; names kept apart from
// those of the test files compiled with this one in one batch.
namespace merged_cells_in_saves {

using namespace sarvex;
using TCellAt = std::pair<int32_t, int32_t>; // row, column (0-based)

namespace {

uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t DWord(const std::vector<uint8_t>& b, size_t at) {
  return Word(b, at) | (static_cast<uint32_t>(Word(b, at + 2)) << 16);
}

// The cell table of the first sheet of a saved workbook.
struct TSavedTable {
  std::array<uint32_t, 4> Dimensions{}; // first row, row limit, first column, column limit
  std::map<int32_t, std::pair<int32_t, int32_t>> Rows; // ROW records: row -> first column, column limit
  std::map<TCellAt, int32_t> Blanks;                   // blank cells with their BIFF8 format
  std::set<TCellAt> Values;                            // cells of the other cell records
  int32_t BlankRecords = 0;                            // BLANK and MULBLANK records
  size_t StreamSize = 0;
};

std::vector<uint8_t> SaveXls(TXlsFile& xls) {
  morvaine::runtime::TMemoryStream out;
  xls.Save(out, TFileFormats::Xls);
  return {out.Memory().begin(), out.Memory().end()};
}

TSavedTable SavedTable(const std::vector<uint8_t>& file) {
  const std::vector<uint8_t> stream = test::Ole2Contents(file).at(u"Workbook");
  TSavedTable t;
  t.StreamSize = stream.size();
  int bofs = 0;
  for (size_t at = 0; at + 4 <= stream.size();) {
    const uint16_t id = Word(stream, at);
    const size_t size = Word(stream, at + 2);
    const std::vector<uint8_t> b(stream.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                 stream.begin() + static_cast<std::ptrdiff_t>(at + 4 + size));
    at += 4 + size;
    if (id == 0x0809) ++bofs;
    if (bofs != 2) continue;
    if (id == 0x000A) break;
    switch (id) {
    case 0x0200: t.Dimensions = {DWord(b, 0), DWord(b, 4), Word(b, 8), Word(b, 10)}; break;
    case 0x0208: t.Rows[Word(b, 0)] = {Word(b, 2), Word(b, 4)}; break;
    case 0x0201:
      EXPECT_TRUE(t.Blanks.emplace(TCellAt(Word(b, 0), Word(b, 2)), Word(b, 4)).second);
      ++t.BlankRecords;
      break;
    case 0x00BE: {
      const int32_t first = Word(b, 2);
      const int32_t last = Word(b, b.size() - 2);
      EXPECT_EQ(b.size(), static_cast<size_t>(6 + 2 * (last - first + 1)));
      for (int32_t col = first; col <= last; ++col)
        EXPECT_TRUE(
            t.Blanks.emplace(TCellAt(Word(b, 0), col), Word(b, 4 + 2 * static_cast<size_t>(col - first))).second);
      ++t.BlankRecords;
      break;
    }
    case 0x00FD: case 0x0203: case 0x027E: case 0x0006: case 0x0205: t.Values.emplace(Word(b, 0), Word(b, 2)); break;
    default: break;
    }
  }
  return t;
}

// Every cell of the rectangle (0-based, inclusive) but those listed.
std::set<TCellAt> CellsOf(int32_t top, int32_t left, int32_t bottom, int32_t right,
                          const std::set<TCellAt>& except = {}) {
  std::set<TCellAt> cells;
  for (int32_t r = top; r <= bottom; ++r)
    for (int32_t c = left; c <= right; ++c)
      if (!except.contains({r, c})) cells.emplace(r, c);
  return cells;
}

int32_t CellCount(TXlsFile& xls, int32_t rows) {
  int32_t count = 0;
  for (int32_t row = 1; row <= rows; ++row) count += xls.ColCountInRow(row);
  return count;
}

} // namespace

// A1 holds "a", C1:D3 is merged; where the format the area shows comes from varies: nowhere (the
// default), the first cell's own record (with a number in D2), the column or the row of the first
// cell.
TEST(SheetExtent, TheEmptyCellsOfAMergedAreaGetBlanksWithTheFormatOfItsFirstCell) {
  enum class TFrom { Default, FirstCell, Column, Row };
  const struct {
    const char* Name;
    TFrom From;
  } cases[] = {{"default format", TFrom::Default},
               {"first cell's own format", TFrom::FirstCell},
               {"first cell's column format", TFrom::Column},
               {"first cell's row format", TFrom::Row}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    xls.NewFile(1, TExcelFileFormat::v2010);
    xls.SetCellValue(1, 1, TCellValue(u"a"), -1);
    TVevFormat bold = xls.GetFormat(0);
    bold.Font.Style = TVevFontStyles::Bold;
    const int32_t boldXF = xls.AddFormat(bold);
    std::set<TCellAt> values{{0, 0}};
    switch (c.From) {
    case TFrom::Default: break;
    case TFrom::FirstCell:
      xls.SetCellFormat(1, 3, boldXF);
      xls.SetCellValue(2, 4, TCellValue(5.0), -1);
      values.emplace(1, 3);
      break;
    case TFrom::Column: xls.SetColFormat(3, boldXF); break;
    case TFrom::Row: xls.SetRowFormat(1, boldXF); break;
    }
    xls.MergeCells(1, 3, 3, 4);
    const int32_t cellsBefore = CellCount(xls, 3);

    const std::vector<uint8_t> file = SaveXls(xls);
    EXPECT_EQ(CellCount(xls, 3), cellsBefore) << "the workbook gains no cell";
    const TSavedTable t = SavedTable(file);
    EXPECT_EQ(t.Values, values);
    std::set<TCellAt> blanks;
    for (const auto& [at, xf] : t.Blanks) blanks.insert(at);
    // A row format makes A1's row formatted, not the cell: A1 keeps its text.
    EXPECT_EQ(blanks, CellsOf(0, 2, 2, 3, values));
    // One format for all, the first cell's: its own record's when it has one.
    std::set<int32_t> formats;
    for (const auto& [at, xf] : t.Blanks) formats.insert(xf);
    EXPECT_EQ(formats.size(), 1u);
    if (c.From == TFrom::Default) EXPECT_EQ(*formats.begin(), 15);
    else EXPECT_NE(*formats.begin(), 15);
    for (int32_t row = 0; row <= 2; ++row) {
      ASSERT_TRUE(t.Rows.contains(row)) << row;
      EXPECT_LE(t.Rows.at(row).first, 2);
      EXPECT_GE(t.Rows.at(row).second, 4);
    }
    EXPECT_EQ(t.Dimensions, (std::array<uint32_t, 4>{0, 3, 0, 4}));

    // Read back, every empty cell of the area is a blank cell showing the first cell's format.
    TXlsFile back;
    morvaine::runtime::TReadOnlyMemoryStream in(file);
    back.Open(in);
    int32_t xf = -1;
    const TCellValue d2 = back.GetCellValue(2, 4, xf);
    EXPECT_EQ(d2.Kind, c.From == TFrom::FirstCell ? TCellContentKind::Number : TCellContentKind::Empty);
    const bool boldShown = c.From != TFrom::Default;
    for (const auto& [row, col] : CellsOf(0, 2, 2, 3, values)) {
      SCOPED_TRACE(testing::Message() << "row " << row << " col " << col);
      EXPECT_GE(back.GetCellFormat(row + 1, col + 1), 0);
      EXPECT_EQ(back.GetFormat(back.GetCellFormat(row + 1, col + 1)).Font.Style == TVevFontStyles::Bold, boldShown);
    }
  }
}

// Whole columns get their blanks, adjacent areas' blanks of a row joined in one MULBLANK; the
// area of every cell of the sheet gets its rows and its first cell's blank only; an area reaching
// past the XLS grid is cut there. The size measured before saving is the size written.
TEST(SheetExtent, LargeAndCutAreasStayBounded) {
  constexpr int32_t Rows = 65536;
  const struct {
    const char* Name;
    std::vector<std::array<int32_t, 4>> Areas; // 1-based first row, first column, last row, last column
    size_t Blanks;
    int32_t BlankRecords;
    int32_t RowRecords;
    int32_t ColumnLimit; // of the ROW records of the areas' rows
  } cases[] = {
      {"one whole column", {{1, 1, Rows, 1}}, Rows, Rows, Rows, 1},
      {"two whole columns side by side", {{1, 1, Rows, 1}, {1, 2, Rows, 2}}, 2 * Rows, Rows, Rows, 2},
      {"every cell of the sheet", {{1, 1, Rows, 256}}, 1, 1, Rows, 256},
      {"past the last row", {{Rows - 2, 2, Rows + 500, 3}}, 6, 3, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    // A second sheet, whose offset the first sheet's size gives.
    xls.NewFile(2, TExcelFileFormat::v2010);
    xls.Set_ActiveSheet(1);
    for (const auto& a : c.Areas) xls.MergeCells(a[0], a[1], a[2], a[3]);
    const TSavedTable t = SavedTable(SaveXls(xls));
    EXPECT_EQ(t.Blanks.size(), c.Blanks);
    EXPECT_EQ(t.BlankRecords, c.BlankRecords);
    EXPECT_EQ(static_cast<int32_t>(t.Rows.size()), c.RowRecords);
    for (const auto& [row, span] : t.Rows) {
      ASSERT_LT(row, Rows);
      ASSERT_EQ(span.second, c.ColumnLimit) << row;
    }
    for (const auto& [at, xf] : t.Blanks) ASSERT_LT(at.first, Rows);
    EXPECT_EQ(t.Dimensions[1], static_cast<uint32_t>(Rows)) << "DIMENSIONS stops at the grid's edge";
    EXPECT_LT(t.StreamSize, size_t{3} << 20);

    // A record stream that cannot go back is written after the workbook is measured: the same
    // bytes (the second sheet's offset too) as a stream that takes the sheet offsets afterwards.
    struct TForwardOnly : TMemoryDataStream {
      bool CanOverwrite() override { return false; }
    };
    TWorkbook& model = xls.GetWorkbook();
    TMemoryDataStream patched;
    TForwardOnly measured;
    for (IDataStream* stream : {static_cast<IDataStream*>(&patched), static_cast<IDataStream*>(&measured)}) {
      TSaveData saveData(0, &xls, model.Globals->Borders.get(), model.Globals.get(), 0);
      model.SaveToStream(*stream, saveData);
    }
    EXPECT_TRUE(patched.Bytes == measured.Bytes) << "megabytes: not printed";
  }
}

} // namespace merged_cells_in_saves
