/*
 * Exercises the storage of cells by row: the array that holds a row's cells, the ordered row list
 * that finds, shifts and writes them, and the sparse list of rows above it. Written bytes are
 * captured by SaveRow, so that tests can compare record ids, lengths and layouts. Column order
 * matters throughout, because lookup returns an insertion place and neighbouring cells may be
 * joined into one MULRK or MULBLANK record. Copying rows shares strings by reference count but
 * clones number records.
 */
#include "sarvex/workbook/BaseRowColList.h"

#include <gtest/gtest.h>

#include <vector>

#include "../records/RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/workbook/RowRecord.h"
#include "sarvex/workbook/SST.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SheetInfo.h"
#include "../records/WrittenRecord.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

using sarvex::test::Records;

namespace {

// Makes its rows as TCellAndRowRecordList, which is why tests may cast a row to that type to reach
// its RowRecord.
class TTestRows : public TBaseRowColList {
public:
  TRowListPtr CreateRecord(int32_t capacity) const override {
    return std::make_unique<TCellAndRowRecordList>(nullptr, capacity);
  }
};

TCell Rk(int32_t col, double v = 1.0, int32_t xf = 0) { return TCell::Create(col, xf, new TRKRecord(v)); }

// Writes the row inside the range; the measured size must equal the bytes written.
std::vector<uint8_t> SaveRow(const TCellRecordList& row, const TXlsCellRange& range) {
  TRecordingStream s;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  row.SaveRangeToStream(s, save, range, 0);
  EXPECT_EQ(static_cast<int64_t>(s.Bytes.size()), row.TotalRangeSize(range));
  return s.Bytes;
}

// The arguments are first row, first column, last row and last column, so this spans the whole
// BIFF8 grid of 65536 rows by 256 columns.
const TXlsCellRange All(0, 0, 65535, 255);

} // namespace

// A row's cells read the same whether their room is their own or borrowed: appending, inserting
// and erasing work in borrowed room, reserving or growing past it moves the cells into room of
// their own and writes nothing past the room lent, and a borrowed row made to own its cells
// (a row given away) no longer points into the lender's room.
TEST(CellArrayTest, BorrowedRoomWorksAsOwnRoomUntilOutgrown) {
  // The value 77 fills the lender's room, so a place that no longer holds it has been written to.
  const TCell marker = TCell::Create(200, 7, 77);
  // Folds a cell's column and value into one number: column 2 with value 1 becomes 2001.
  const auto columns = [](const TCellArray& a) {
    std::vector<int32_t> cols;
    for (const TCell& c : a) cols.push_back(c.Get_Col() * 1000 + c.Get_RK());
    return cols;
  };
  for (const bool borrowed : {false, true}) {
    SCOPED_TRACE(borrowed);
    std::vector<TCell> lender(8, marker);
    TCellArray a;
    // Five of the eight places are lent; the last three keep the marker and reveal a write past
    // the end.
    if (borrowed) ASSERT_TRUE(a.Borrow(lender.data(), 5));
    std::vector<int32_t> expected;
    for (int32_t c = 0; c < 4; ++c) {
      a.push_back(TCell::Create(2 * c, 0, c));
      expected.push_back(2 * c * 1000 + c);
    }
    // The fifth cell fills the lent room exactly: 0, 1009, 2001, 4002, 6003. Erasing the first
    // then leaves four, still in the lender's room.
    a.insert(a.begin() + 1, TCell::Create(1, 0, 9));
    expected.insert(expected.begin() + 1, 1009);
    a.erase(a.begin());
    expected.erase(expected.begin());
    EXPECT_EQ(columns(a), expected);
    EXPECT_EQ(a.data() == lender.data(), borrowed);
    const TCell more[] = {TCell::Create(10, 0, 5), TCell::Create(11, 0, 6)};
    // Four cells and two more need six places, one more than was lent, so the array has to move
    // before it writes.
    a.insert(a.end(), std::begin(more), std::end(more));
    expected.insert(expected.end(), {10005, 11006});
    EXPECT_EQ(columns(a), expected);
    EXPECT_FALSE(a.Borrowed());
    EXPECT_NE(a.data(), lender.data());
    // Nothing was written past the five places lent.
    for (size_t i = 5; i < lender.size(); ++i) EXPECT_EQ(lender[i].Get_RK(), 77) << i;
    a.clear();
    EXPECT_TRUE(a.empty());
  }
  std::vector<TCell> lender(4, marker);
  TCellArray b;
  ASSERT_TRUE(b.Borrow(lender.data(), 4));
  // A second loan is refused while the first is in use.
  EXPECT_FALSE(b.Borrow(lender.data(), 4));
  b.push_back(TCell::Create(3, 0, 1));
  // Shrinking must leave borrowed room alone; it is Own that moves the cells out.
  b.shrink_to_fit();
  EXPECT_TRUE(b.Borrowed());
  b.Own();
  EXPECT_FALSE(b.Borrowed());
  EXPECT_NE(b.data(), lender.data());
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].Get_Col(), 3);
  TCellArray c;
  // Reserved room counts as its own even while the array is empty, so borrowing is refused.
  c.reserve(3);
  EXPECT_FALSE(c.Borrow(lender.data(), 4));
}

TEST(BaseRowColRecordListTest, GuidedFindInRowWithGap) {
  TCellAndRowRecordList row(nullptr);
  for (int c = 0; c < 10; ++c) row.Add(Rk(c));
  // Column 20 sits at index 10, so a column number cannot serve as an index beyond the gap.
  row.Add(Rk(20));
  int32_t index = -1;
  EXPECT_TRUE(row.Find(20, index));
  EXPECT_EQ(index, 10);
  // When the column is missing, the index is where it would be inserted: 10 for column 15, before
  // column 20, and 11, the count, for column 25.
  EXPECT_FALSE(row.Find(15, index));
  EXPECT_EQ(index, 10);
  EXPECT_FALSE(row.Find(25, index));
  EXPECT_EQ(index, 11);
  EXPECT_TRUE(row.Find(0, index));
  EXPECT_EQ(index, 0);
  row.Add(Rk(15, 2.0)); // inserted in order
  row.Add(Rk(15, 3.0)); // replaces
  // Eleven cells and one inserted make twelve; the second cell for column 15 took the place of the
  // first.
  EXPECT_EQ(row.Count(), 12);
  EXPECT_TRUE(row.Find(15, index));
  EXPECT_EQ(row.Get_Item(index).GetValue(nullptr).Value, 3.0);
  EXPECT_THROW(row.Get_Item(12), EArgumentOutOfRangeException);
}

TEST(BaseRowColRecordListTest, RunsJoinIntoMulRecordsWithinTheSavedRange) {
  struct Case {
    const char* name;
    std::vector<TCell> cells;
    TXlsCellRange range;
    // Record id and body length, without the 4-byte header. A MULRK body is 6 + 6 x cells, so
    // three cells give 24, and a MULBLANK body is 6 + 2 x cells, so three give 12.
    std::vector<std::pair<int, int>> records;
  };
  // The range is applied before cells are joined, so a run cut down to one cell is written as a
  // plain RK or blank record. Joining needs adjacent columns and the same kind of cell, but not
  // the same format.
  const Case cases[] = {
      {"three RK and one apart", {Rk(2), Rk(3), Rk(4), Rk(6)}, All, {{0xBD, 24}, {0x27E, 10}}},
      {"range ends inside the run", {Rk(2), Rk(3), Rk(4)}, TXlsCellRange(0, 0, 0, 3), {{0xBD, 18}}},
      {"range starts inside the run", {Rk(2), Rk(3), Rk(4), Rk(5)}, TXlsCellRange(0, 3, 0, 255), {{0xBD, 24}}},
      {"range inside one cell of the run", {Rk(2), Rk(3), Rk(4)}, TXlsCellRange(0, 3, 0, 3), {{0x27E, 10}}},
      {"range between the cells", {Rk(2), Rk(6)}, TXlsCellRange(0, 3, 0, 5), {}},
      {"blank pair cut by the range", {TCell::CreateBlank(2, 0), TCell::CreateBlank(3, 0)}, TXlsCellRange(0, 0, 0, 2),
       {{0x201, 6}}},
      {"RK then blank", {Rk(2), TCell::CreateBlank(3, 0)}, All, {{0x27E, 10}, {0x201, 6}}},
      {"blanks of different formats", {TCell::CreateBlank(0, 1), TCell::CreateBlank(1, 2), TCell::CreateBlank(2, 3)},
       All, {{0xBE, 12}}},
      {"numbers never join", {TCell::Create(0, 0, new TNumberRecord(0.3333)), TCell::Create(1, 0, new TNumberRecord(0.25))},
       All, {{0x203, 14}, {0x203, 14}}},
  };
  for (const Case& c : cases) {
    TCellAndRowRecordList row(nullptr);
    for (const TCell& cell : c.cells) row.Add(cell);
    EXPECT_EQ(Records(SaveRow(row, c.range)), c.records) << c.name;
  }

  // Byte layout of a MULRK of three cells with their formats.
  TCellAndRowRecordList row(nullptr);
  row.Add(Rk(2, 1.0, 0));
  row.Add(Rk(3, 1.0, 4));
  row.Add(Rk(4, 1.0, 5));
  // After the header come the row, the first column, a format and value for each of the three
  // cells, and the last column. Format 0 is written as 15, while 4 and 5 are written as they are.
  const std::vector<uint8_t> expected = {0xBD, 0, 24, 0, 0, 0, 2, 0,    15, 0, 0, 0, 0xF0, 0x3F, 4, 0,
                                         0,    0, 0xF0, 0x3F, 5, 0, 0, 0, 0xF0, 0x3F, 4, 0};
  EXPECT_EQ(SaveRow(row, All), expected);

  // A row list that does not join writes every cell alone.
  TCellRecordList plain(nullptr, 0);
  plain.Add(Rk(0));
  plain.Add(Rk(1));
  EXPECT_EQ(Records(SaveRow(plain, All)), (std::vector<std::pair<int, int>>{{0x27E, 10}, {0x27E, 10}}));
}

TEST(BaseRowColRecordListTest, EveryKindOfCellKeepsItsPlaceAndLayout) {
  TSST sst;
  TSSTEntry* text = sst.AddString(u"text", {});
  // A value with three different bytes shows the byte order: the label below ends in 3, 2, 1, 0.
  text->PosInTable = 0x010203;
  TCellAndRowRecordList row(nullptr);
  row.Add(TCell::Create(0, 3, text));
  row.Add(Rk(1));
  row.Add(Rk(2));
  row.Add(TCell::Create(3, 0, new TNumberRecord(0.3333)));
  row.Add(TCell::CreateBlank(4, 0));
  row.Add(TCell::CreateBlank(5, 2));
  row.Add(TCell::Create(6, 0, new TBoolErrRecord(true)));
  // This RK cell stands alone, as the boolean at column 6 separates it from the earlier pair.
  row.Add(Rk(7));
  const std::vector<uint8_t> bytes = SaveRow(row, All);
  EXPECT_EQ(Records(bytes), (std::vector<std::pair<int, int>>{
                                {0xFD, 10}, {0xBD, 18}, {0x203, 14}, {0xBE, 10}, {0x205, 8}, {0x27E, 10}}));
  // LABELSST: row, column, format, string index.
  const std::vector<uint8_t> label = {0xFD, 0, 10, 0, 0, 0, 0, 0, 3, 0, 3, 2, 1, 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 14), label);
  // MULBLANK: row, first column, the formats, last column.
  const size_t mulBlank = 14 + 22 + 18;
  const std::vector<uint8_t> blanks = {0xBE, 0, 10, 0, 0, 0, 4, 0, 15, 0, 2, 0, 5, 0};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + mulBlank, bytes.begin() + mulBlank + 14), blanks);

  // A run over every BIFF8 column is the longest record; one past the grid is refused.
  TCellAndRowRecordList full(nullptr);
  for (int c = 0; c < 256; ++c) full.Add(Rk(c));
  EXPECT_EQ(Records(SaveRow(full, All)), (std::vector<std::pair<int, int>>{{0xBD, 6 + 6 * 256}}));
  TCellAndRowRecordList beyond(nullptr);
  for (int c = 250; c < 260; ++c) beyond.Add(Rk(c));
  TRecordingStream s;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  // Columns 250 to 259 cross the last BIFF8 column, 255. The range reaches to 16383, so it does
  // not cut the run short and the save itself has to refuse.
  EXPECT_THROW(beyond.SaveRangeToStream(s, save, TXlsCellRange(0, 0, 0, 16383), 0), ESarvexException);
}

TEST(BaseRowColRecordListTest, ShiftingColumnsIsCheckedBeforeAnythingMoves) {
  TWorkbookGlobals globals;
  const TSheetInfo here(0, 0, 0, &globals, &globals, nullptr, nullptr, false);
  TCellAndRowRecordList row(nullptr);
  row.Add(Rk(1));
  row.Add(Rk(5));
  row.Add(Rk(16380));
  // Inserting columns 3 to 4 twice shifts by 2 x 2 = 4. Column 16380 would become 16384, past the
  // last column 16383, so the call throws, and column 5 must not have moved by then.
  EXPECT_THROW(row.ArrangeInsertRangeCols(0, TXlsCellRange(0, 3, 10, 4), 2, here), ESarvexException);
  EXPECT_EQ(row.Get_Item(1).Get_Col(), 5);
  EXPECT_EQ(row.Get_Item(2).Get_Col(), 16380);

  row.RemoveAt(2);
  row.ArrangeInsertRangeCols(0, TXlsCellRange(0, 3, 10, 4), 2, here);
  EXPECT_EQ(row.Get_Item(0).Get_Col(), 1);
  // With the far cell gone the shift goes through: 5 + 4 = 9, while column 1 lies left of the
  // insertion and stays.
  EXPECT_EQ(row.Get_Item(1).Get_Col(), 9);
  // Another sheet's operation, or a row outside the range, moves nothing.
  row.ArrangeInsertRangeCols(0, TXlsCellRange(0, 3, 10, 4), 1, TSheetInfo(0, 1, 0, &globals, &globals, nullptr, nullptr, false));
  row.ArrangeInsertRangeCols(20, TXlsCellRange(0, 3, 10, 4), 1, here);
  EXPECT_EQ(row.Get_Item(1).Get_Col(), 9);
}

TEST(BaseRowColListTest, RowsAreSparse) {
  TTestRows rows;
  auto far = rows.CreateRecord(0);
  far->Add(Rk(0));
  rows.AddRow(65535, std::move(far));
  // The count is the last row plus one, not the number of rows stored. An unused row below it
  // reads as null, and an index at the count throws.
  EXPECT_EQ(rows.Get_Count(), 65536);
  EXPECT_EQ(rows.Get_StoredCount(), 1);
  EXPECT_EQ(rows.Get_Item(100), nullptr);
  EXPECT_NE(rows.Get_Item(65535), nullptr);
  EXPECT_THROW(rows.Get_Item(65536), EArgumentOutOfRangeException);
  // One RK record: 10 bytes of body and a 4-byte header.
  EXPECT_EQ(rows.TotalSizeAll(), 14);
  EXPECT_EQ(rows.TotalSize(nullptr), 14);
  // A range reaching past the stored rows counts the stored ones only.
  EXPECT_EQ(rows.TotalRangeSize(TXlsCellRange(60000, 0, 1048575, 255)), 14);
  EXPECT_EQ(rows.TotalRangeSize(TXlsCellRange(0, 0, 60000, 255)), 0);
}

TEST(BaseRowColListTest, InsertRemoveAndRowLimits) {
  TTestRows rows;
  for (int r : {0, 2}) {
    auto list = rows.CreateRecord(0);
    // The cell's column repeats the row number, so a row can be recognised after it has moved.
    list->Add(Rk(r));
    rows.AddRow(r, std::move(list));
  }
  // Row 2 moves to 3, so the count grows from 3 to 4; RemoveAt below brings it back.
  rows.Insert(1, rows.CreateRecord(0));
  EXPECT_EQ(rows.Get_Count(), 4);
  EXPECT_EQ(rows.Get_Item(3)->Get_Item(0).Get_Col(), 2);
  EXPECT_EQ(rows.LastRowCapacity(4), 1);
  rows.RemoveAt(1);
  EXPECT_EQ(rows.Get_Count(), 3);
  EXPECT_EQ(rows.Get_Item(2)->Get_Item(0).Get_Col(), 2);

  // A full grid refuses another row and stays as it was.
  rows.AddRow(1048575, rows.CreateRecord(0));
  EXPECT_THROW(rows.Insert(0, rows.CreateRecord(0)), ESarvexException);
  EXPECT_EQ(rows.Get_Count(), 1048576);
  EXPECT_EQ(rows.Get_Item(2)->Get_Item(0).Get_Col(), 2);
  EXPECT_THROW(rows.AddRow(1048576, rows.CreateRecord(0)), ESarvexException);

  // The caller receives the row itself and its place is left null.
  const TRowListPtr taken = rows.NilRecord(0);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(rows.Get_Item(0), nullptr);
}

TEST(BaseRowColListTest, CopySharesStringsAndClonesRecords) {
  TSST sst;
  TTestRows rows;
  auto list = rows.CreateRecord(0);
  list->Add(TCell::Create(0, 0, sst.AddString(u"shared", {})));
  list->Add(TCell::Create(1, 0, new TNumberRecord(0.3333)));
  static_cast<TCellAndRowRecordList&>(*list).RowRecord = std::make_unique<TRowRecord>(400);
  rows.AddRow(3, std::move(list));
  TWorkbookGlobals globals;
  TSheetInfo info(0, 0, 0, &globals, &globals, nullptr, nullptr, false);
  {
    TTestRows copy;
    copy.CopyFrom(rows, &info);
    EXPECT_EQ(copy.Get_Count(), 4);
    const auto* row = static_cast<TCellAndRowRecordList*>(copy.Get_Item(3));
    // Source and copy point at one string entry, hence two references, while the number record
    // must be a separate object.
    EXPECT_EQ(row->Get_Item(0).Get_AsLabel()->RefCount, 2);
    EXPECT_NE(row->Get_Item(1).Get_Rec(), rows.Get_Item(3)->Get_Item(1).Get_Rec());
    ASSERT_NE(row->RowRecord, nullptr);
    EXPECT_EQ(row->RowRecord->Get_Height(), 400);
    // Row record, label and number, each counted with its 4-byte header.
    EXPECT_EQ(copy.TotalSizeAll(), 20 + 14 + 18);
    // Copying a list onto itself is refused.
    EXPECT_THROW(copy.CopyFrom(copy, &info), ESarvexException);
  }
  // Freeing the copy gave its references back.
  EXPECT_EQ(rows.Get_Item(3)->Get_Item(0).Get_AsLabel()->RefCount, 1);
}
