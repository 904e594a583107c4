#include "sarvex/workbook/CellList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "CellStore.h"
#include "../records/RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/FormulaCache.h"
#include "sarvex/records/PxlSaveData.h"
#include "sarvex/records/PxlStream.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/SheetGlobals.h"
#include "sarvex/workbook/SST.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_CellListTest {

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

using TStore = test::TCellStore;

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// The DIMENSIONS body of a saved cell table: first row, last row + 1, first col, last col + 1, 0.
std::vector<uint32_t> Dimensions(const std::vector<uint8_t>& b) {
  EXPECT_EQ(U16(b, 0), 0x0200);
  EXPECT_EQ(U16(b, 2), 14);
  return {U32(b, 4), U32(b, 8), U16(b, 12), U16(b, 14), U16(b, 16)};
}

// Record ids and, for ROW and cell records, their rows, in writing order.
std::vector<std::pair<int, int>> Records(const std::vector<uint8_t>& b) {
  std::vector<std::pair<int, int>> r;
  for (size_t at = 0; at + 4 <= b.size(); at += 4 + U16(b, at + 2))
    r.emplace_back(U16(b, at), U16(b, at) == 0x0200 ? -1 : U16(b, at + 4));
  return r;
}

std::vector<uint8_t> Save(TCellList& cells, const TXlsCellRange* range = nullptr) {
  TRecordingStream stream;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  cells.SaveToStream(stream, save, range);
  EXPECT_EQ(static_cast<int64_t>(stream.Bytes.size()), range ? cells.TotalRangeSize(*range) : cells.TotalSizeAll());
  return stream.Bytes;
}

TEST(CellListTest, UsedRangeAndDimensions) {
  TStore s;
  for (int r : {1, 2})
    for (int c : {1, 2}) s.Cells.SetValue(r, c, TCellValue(1.0 * r + c), -1);
  s.ColInfo.SetColFormat(4, 4, 7);
  TXlsCellRange used;
  s.Cells.UsedRange(used);
  EXPECT_EQ(used, TXlsCellRange(1, 1, 2, 4));
  EXPECT_EQ(Dimensions(Save(s.Cells)), (std::vector<uint32_t>{1, 3, 1, 5, 0}));

  TStore empty;
  empty.Cells.UsedRange(used);
  EXPECT_EQ(used, TXlsCellRange(0, 0, -1, 0));
  EXPECT_EQ(Dimensions(Save(empty.Cells)), (std::vector<uint32_t>{0, 0, 0, 1, 0}));

  TStore far;
  far.Cells.SetValue(100000, 300, TCellValue(1.0), -1);
  TRecordingStream stream;
  TDimensionsRecord::WriteDimensions(stream, 100000, 100000, 300, 300);
  EXPECT_EQ(Dimensions(stream.Bytes), (std::vector<uint32_t>{65535, 65536, 255, 256, 0}));
}

TEST(CellListTest, RowsAreWrittenInBlocksOf32) {
  TStore s;
  for (int r = 0; r < 40; ++r) s.Cells.SetValue(r, 0, TCellValue(r + 0.5), -1);
  const auto records = Records(Save(s.Cells));
  ASSERT_EQ(records.size(), 1u + 80u);
  for (int r = 0; r < 32; ++r) {
    EXPECT_EQ(records[1 + r], std::make_pair(0x0208, r));
    EXPECT_EQ(records[33 + r], std::make_pair(0x027E, r));
  }
  for (int r = 32; r < 40; ++r) {
    EXPECT_EQ(records[65 + r - 32], std::make_pair(0x0208, r));
    EXPECT_EQ(records[73 + r - 32], std::make_pair(0x027E, r));
  }
}

// A stream that takes a block of records apart into the header and body writes of each record,
// as an enciphering stream does.
class TRecordByRecordStream : public TRecordingStream {
public:
  int Headers = 0;
  void WriteHeader(uint16_t id, uint16_t size) override {
    ++Headers;
    TRecordingStream::WriteHeader(id, size);
  }
  void WriteRecords(std::span<const uint8_t> records) override { IDataStream::WriteRecords(records); }
};

TEST(CellListTest, RecordsGatheredInBlocksKeepTheirOrderAmongThoseThatWriteThemselves) {
  // Rows of texts, RK pairs, numbers without an RK form and booleans: the texts and RK runs go
  // through the sheet's record buffer, the others write themselves in between; the whole is
  // larger than one buffer.
  TStore s;
  const int rows = 200;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 10; ++c) {
      switch (c % 5) {
      case 0: s.Cells.SetValue(r, c, std::u16string(u"t") + static_cast<char16_t>(u'a' + r % 26), -1); break;
      case 1:
      case 2: s.Cells.SetValue(r, c, TCellValue(r + c), -1); break;
      case 3: s.Cells.SetValue(r, c, TCellValue(r + 1.0 / 3), -1); break;
      default: s.Cells.SetValue(r, c, TCellValue(true), -1); break;
      }
    }
  const std::vector<uint8_t> bytes = Save(s.Cells);
  ASSERT_GT(bytes.size(), 16u * 1024);
  std::vector<std::pair<int, int>> expected = {{0x0200, -1}};
  for (int block = 0; block < rows; block += 32) {
    const int end = std::min(rows, block + 32);
    for (int r = block; r < end; ++r) expected.emplace_back(0x0208, r);
    for (int r = block; r < end; ++r)
      for (int half = 0; half < 2; ++half)
        for (const int id : {0x00FD, 0x00BD, 0x0203, 0x0205}) expected.emplace_back(id, r);
  }
  EXPECT_EQ(Records(bytes), expected);

  // Taken record by record the stream receives the same bytes, each header on its own.
  TRecordByRecordStream split;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  s.Cells.SaveToStream(split, save, nullptr);
  EXPECT_EQ(split.Bytes, bytes);
  EXPECT_EQ(split.Headers, static_cast<int>(expected.size()));
}

TEST(CellListTest, RowRecordsCarryTheirGroupsColumnSpan) {
  TStore s;
  s.Cells.SetValue(0, 3, TCellValue(1.0), -1);
  s.Cells.SetValue(5, 9, TCellValue(1.0), -1);
  s.Cells.SetValue(16, 2, TCellValue(1.0), -1);
  const auto b = Save(s.Cells);
  // ROW body: row, first column, one past the last column.
  size_t at = 18;
  EXPECT_EQ(U16(b, at + 6), 3);
  EXPECT_EQ(U16(b, at + 8), 10);
  at += 20;
  EXPECT_EQ(U16(b, at + 6), 3);
  EXPECT_EQ(U16(b, at + 8), 10);
  at += 20;
  EXPECT_EQ(U16(b, at + 4), 16);
  EXPECT_EQ(U16(b, at + 6), 2);
  EXPECT_EQ(U16(b, at + 8), 3);
}

TEST(CellListTest, ValuesReadBackWithTheDefaultFormat) {
  TStore s;
  s.Cells.SetRowOptions(1, 0);
  s.Cells.Cells(1)->RowRecord->Set_XF(5);
  s.ColInfo.SetColFormat(3, 3, 6);
  struct TCase {
    TCellValue Value;
    bool Rk;
  };
  const std::vector<TCase> cases = {{TCellValue(1.0), true},        {TCellValue(0.25), true},
                                    {TCellValue(0.1), true},        {TCellValue(3.14159), false},
                                    {TCellValue(u"text"), false},   {TCellValue(true), false},
                                    {TCellValue(TVevFormulaErrorValue::ErrNA), false}};
  for (const auto& c : cases) {
    // Row 1 is formatted (5), column 3 is formatted (6), row 0 column 0 takes the sheet's 0.
    for (auto [row, col, xf] : {std::tuple{1, 3, 5}, std::tuple{0, 3, 6}, std::tuple{0, 0, 0}}) {
      s.Cells.SetValue(row, col, c.Value, -1);
      TCellValue v;
      int32_t got = -2;
      s.Cells.GetValue(row, col, -1, v, got);
      EXPECT_EQ(got, xf);
      EXPECT_TRUE(v.Equals(c.Value)) << row << "," << col;
      TCell cell;
      s.Cells.GetCell(row, col, cell);
      EXPECT_EQ(cell.IsRK(), c.Rk);
    }
  }
  // An explicit format wins; -1 then keeps it.
  s.Cells.SetValue(0, 0, TCellValue(2.0), 9);
  s.Cells.SetValue(0, 0, TCellValue(3.0), -1);
  EXPECT_EQ(s.Cells.GetXFFormat(0, 0, -1), 9);
  EXPECT_EQ(s.Cells.GetXFFormat(0, 0, 0), 9);
}

// Cells set in any order, through each way of setting a value, land in column order; a value
// set again replaces the cell, and a replaced text lets go of its string.
TEST(CellListTest, CellsSetInAnyOrderKeepTheirRowSortedAndReplace) {
  TStore s;
  s.Cells.SetValue(0, 5, 5.0, -1);
  s.Cells.SetValue(0, 9, TRichString(u"nine"), -1);   // after the last
  s.Cells.SetValue(0, 1, TCellValue(1.0), -1);        // before the first
  s.Cells.SetValue(0, 7, TRichString(u"seven"), 3);   // in between
  s.Cells.SetValue(0, 9, 9.5, -1);                    // replaces the text, keeps the format
  s.Cells.SetValue(0, 7, TRichString(u"seven"), -1);  // the same text again
  s.Cells.SetValue(0, 5, TCellValue(u"five"), -1);    // a number becomes a text
  const TCellAndRowRecordList& row = *s.Cells.Cells(0);
  std::vector<int32_t> cols;
  for (int32_t i = 0; i < row.Count(); ++i) cols.push_back(row.Get_Item(i).Get_Col());
  EXPECT_EQ(cols, (std::vector<int32_t>{1, 5, 7, 9}));
  TCellValue v;
  int32_t xf = -1;
  s.Cells.GetValue(0, 9, -1, v, xf);
  EXPECT_TRUE(v.Equals(TCellValue(9.5)));
  s.Cells.GetValue(0, 7, -1, v, xf);
  EXPECT_TRUE(v.Equals(TCellValue(u"seven")));
  EXPECT_EQ(xf, 3);
  s.Cells.GetValue(0, 5, -1, v, xf);
  EXPECT_TRUE(v.Equals(TCellValue(u"five")));
  const std::span<TSSTEntry* const> strings = s.Globals.SST->EntriesInOrder();
  ASSERT_EQ(strings.size(), 3u);
  EXPECT_EQ(strings[0]->Text(), u"nine");
  EXPECT_EQ(strings[0]->RefCount, 0);
  EXPECT_EQ(strings[1]->RefCount, 1);
  // An empty rich text leaves no cell where the format is the default one.
  s.Cells.SetValue(0, 7, TRichString(u""), 0);
  EXPECT_EQ(s.Cells.GetXFFormat(0, 7, -1), -1);
  s.Cells.SetValue(0, 8, TRichString(u""), 2);
  EXPECT_EQ(s.Cells.GetXFFormat(0, 8, -1), 2);
}

// A value set right of the last cell of its row is appended without a search; set from right to
// left, each one goes in before the others. Both ways must leave the same cells: the formats taken
// (given, the row's, the column's, the sheet's), empty texts that leave no cell or a blank, and
// values set again in the same column.
TEST(CellListTest, CellsSetLeftToRightEndAsThoseSetRightToLeft) {
  struct TSet {
    int32_t Row, Col;
    TCellValue Value;
    int32_t XF;
  };
  const std::vector<TSet> sets{
      {0, 0, TCellValue(1.0), -1},        {0, 1, TCellValue(u"a"), -1},  {0, 2, TCellValue(0.1), 7},
      {0, 3, TCellValue(3.14159), -1},    {0, 4, TCellValue(u""), -1},   {0, 5, TCellValue(u""), 4},
      {0, 6, TCellValue(true), -1},       {2, 3, TCellValue(2.5), -1},   {2, 4, TCellValue(u"b"), -1},
      {2, 6, TCellValue(u""), -1},        {2, 7, TCellValue(45000.0), 2}, {2, 9, TCellValue::Empty(), 3},
      {2, 200, TCellValue(u"far"), -1}};
  const auto fill = [&](test::TCellStore& s, bool leftToRight) {
    // Row 2 is formatted (5), column 3 (6) and column 6 (8) are formatted.
    s.Cells.SetRowOptions(2, 0);
    s.Cells.Cells(2)->RowRecord->SetOptions(0x80);
    s.Cells.Cells(2)->RowRecord->Set_XF(5);
    s.ColInfo.SetColFormat(3, 3, 6);
    s.ColInfo.SetColFormat(6, 6, 8);
    for (size_t i = 0; i < sets.size(); ++i) {
      const TSet& set = sets[leftToRight ? i : sets.size() - 1 - i];
      s.Cells.SetValue(set.Row, set.Col, set.Value, set.XF);
    }
    // Set again: the same column as the last one, then one left of it.
    s.Cells.SetValue(0, 6, TCellValue(u"again"), -1);
    s.Cells.SetValue(0, 5, TCellValue(6.0), -1);
  };
  test::TCellStore right, left;
  fill(right, true);
  fill(left, false);
  for (const int32_t row : {0, 2}) {
    const TCellAndRowRecordList& a = *right.Cells.Cells(row);
    const TCellAndRowRecordList& b = *left.Cells.Cells(row);
    ASSERT_EQ(a.Count(), b.Count()) << row;
    for (int32_t i = 0; i < a.Count(); ++i) {
      const int32_t col = a.Get_Item(i).Get_Col();
      EXPECT_EQ(col, b.Get_Item(i).Get_Col()) << row;
      TCellValue va, vb;
      int32_t xa = -2, xb = -2;
      right.Cells.GetValue(row, col, -1, va, xa);
      left.Cells.GetValue(row, col, -1, vb, xb);
      EXPECT_TRUE(va.Equals(vb)) << row << "," << col;
      EXPECT_EQ(xa, xb) << row << "," << col;
    }
  }
  // What the table expects of a few of them.
  EXPECT_EQ(right.Cells.GetXFFormat(0, 3, -1), 6);  // the column's format
  EXPECT_EQ(right.Cells.GetXFFormat(2, 3, -1), 5);  // the formatted row's before the column's
  EXPECT_EQ(right.Cells.GetXFFormat(0, 4, -1), -1); // an empty text in the default format: no cell
  EXPECT_EQ(right.Cells.GetXFFormat(0, 5, -1), 4);  // in another format: a cell, set again to 6
  EXPECT_EQ(right.Cells.GetXFFormat(2, 9, -1), 3);  // an empty value in a format: a blank
  EXPECT_EQ(right.Cells.GetXFFormat(2, 6, -1), -1); // an empty text in the row's format: no cell
  EXPECT_EQ(right.Cells.Cells(0)->Count(), 6);
  EXPECT_EQ(right.Cells.Cells(2)->Count(), 5);
}

TEST(CellListTest, CellsSetAcrossRowsLandInTheirRowsWhenRowsAreAddedBeforeOthers) {
  // A row set again after rows were stored before it has moved among the stored rows.
  TStore s;
  const std::vector<std::pair<int32_t, int32_t>> sets{{10, 0}, {10, 1}, {4, 0}, {10, 2}, {2, 5},
                                                      {4, 1},  {10, 3}, {0, 0}, {4, 2}, {10, 4}};
  for (const auto& [r, c] : sets) s.Cells.SetValue(r, c, 100.0 * r + c, -1);
  for (const auto& [r, c] : sets) {
    TCellValue v;
    int32_t xf = -1;
    s.Cells.GetValue(r, c, -1, v, xf);
    EXPECT_TRUE(v.Equals(TCellValue(100.0 * r + c))) << r << "," << c;
  }
  EXPECT_EQ(s.Cells.Cells(10)->Count(), 5);
  EXPECT_EQ(s.Cells.Cells(4)->Count(), 3);
  EXPECT_EQ(s.Cells.Get_StoredCount(), 4);
  // A formula right of the last cell of its row joins the sheet's formulas as one set between.
  s.Cells.SetValue(10, 9, TCellValue(TFormula::Create(u"=1")), -1);
  s.Cells.SetValue(10, 7, TCellValue(TFormula::Create(u"=2")), -1);
  EXPECT_EQ(s.Cells.FormulaCache().Count(), 2);
}

TEST(CellListTest, EmptyValuesRemoveOrBlankTheCell) {
  TStore s;
  s.Cells.SetValue(0, 0, TCellValue(1.0), -1);
  s.Cells.SetValue(0, 0, TCellValue::Empty(), -1);
  EXPECT_EQ(s.Cells.GetXFFormat(0, 0, -1), -1);
  s.Cells.SetValue(0, 1, TCellValue(1.0), 4);
  s.Cells.SetValue(0, 1, TCellValue::Empty(), -1);
  TCell cell;
  s.Cells.GetCell(0, 1, cell);
  EXPECT_TRUE(cell.Get_IsBlank());
  EXPECT_EQ(cell.Get_XF(), 4);
  // An empty string is an empty value unless the workbook allows empty strings.
  s.Cells.SetValue(0, 2, std::u16string(), -1);
  EXPECT_EQ(s.Cells.GetXFFormat(0, 2, -1), -1);
  s.Cells.SetFormat(0, 3, 8);
  EXPECT_EQ(s.Cells.GetXFFormat(0, 3, -1), 8);
  s.Cells.ClearCell(0, 3);
  EXPECT_EQ(s.Cells.GetXFFormat(0, 3, -1), -1);
}

TEST(CellListTest, DatesFollowTheWorkbookDateSystem) {
  TStore s;
  s.Globals.Dates1904 = true;
  s.Cells.SetValue(0, 0, TCellValue::CreateDateTime(1462.0 + 10), -1);
  TCellValue v;
  int32_t xf;
  s.Cells.GetValue(0, 0, -1, v, xf);
  EXPECT_EQ(v.Value, 10.0);
}

TEST(CellListTest, StringsShareTheirTableEntries) {
  TStore s;
  s.Cells.SetValue(0, 0, std::u16string(u"same"), -1);
  s.Cells.SetValue(1, 0, std::u16string(u"same"), -1);
  EXPECT_EQ(s.Globals.SST->Get_Count(), 1);
  TCell a;
  TCell b;
  s.Cells.GetCell(0, 0, a);
  s.Cells.GetCell(1, 0, b);
  EXPECT_EQ(a.Get_Rec(), b.Get_Rec());
}

// A store released together with its string table (a workbook released whole) passes over that
// table's strings, leaving their counts; a string of another table, numbers, formulas and blanks
// are released as a clear releases them. A clear, the table living on, counts every string down.
TEST(CellListTest, ReleasedBesideItsStringTablePassesOverOnlyThatTablesStrings) {
  struct TFilled {
    TSST Other;  // outlives the store's cells
    TStore Store;
    std::vector<TSSTEntry*> Strings;
    TSSTEntry* Foreign = nullptr;
  };
  const auto fill = [](TFilled& f) {
    // Forty strings fill the table's first two entry blocks (16 and 32 places); the first string
    // is used twice.
    for (int32_t i = 0; i < 40; ++i) f.Store.Cells.SetValue(i, 0, std::u16string(u"t") + char16_t(u'0' + i), -1);
    f.Store.Cells.SetValue(0, 1, std::u16string(u"t0"), -1);
    f.Store.Cells.SetValue(0, 2, 1e300, -1);  // a number held by its record
    f.Store.Cells.SetValue(1, 2, TCellValue(TFormula::Create(u"=1")), -1);
    f.Store.Cells.SetFormat(2, 2, 3);  // a blank
    f.Foreign = f.Other.AddString(u"other table", {});
    f.Store.Cells.AddRecord(TCell::Create(3, 0, f.Foreign), 2);
    const std::span<TSSTEntry* const> order = f.Store.Globals.SST->EntriesInOrder();
    f.Strings.assign(order.begin(), order.end());
  };

  TFilled released;
  fill(released);
  ASSERT_EQ(released.Strings.size(), 40u);
  ASSERT_EQ(released.Foreign->RefCount, 1);
  const TSSTEntryAreas areas(*released.Store.Globals.SST);
  // Asked out of order, at both ends of each block: only the table's entries are held.
  for (const size_t i : {39, 0, 16, 15, 20, 1}) EXPECT_TRUE(areas.Holds(released.Strings[i])) << i;
  const auto* lastOfFirstBlock = reinterpret_cast<const std::byte*>(released.Strings[15]);
  EXPECT_FALSE(areas.Holds(lastOfFirstBlock + sizeof(TSSTEntry)));  // just past the first block
  EXPECT_FALSE(areas.Holds(released.Foreign));
  TCell number;
  released.Store.Cells.GetCell(0, 2, number);
  EXPECT_FALSE(areas.Holds(number.Get_Rec()));

  released.Store.Cells.ReleaseBeside(areas);
  EXPECT_EQ(released.Store.Cells.Get_Count(), 0);
  EXPECT_TRUE(released.Store.Cells.FormulaCache().IsEmpty());
  EXPECT_EQ(released.Strings[0]->RefCount, 2);
  EXPECT_EQ(released.Strings[39]->RefCount, 1);
  EXPECT_EQ(released.Foreign->RefCount, 0);

  TFilled cleared;
  fill(cleared);
  cleared.Store.Cells.Clear();
  EXPECT_EQ(cleared.Store.Cells.Get_Count(), 0);
  EXPECT_TRUE(cleared.Store.Cells.FormulaCache().IsEmpty());
  for (const TSSTEntry* e : cleared.Strings) EXPECT_EQ(e->RefCount, 0);
  EXPECT_EQ(cleared.Foreign->RefCount, 0);
}

TEST(CellListTest, LimitsAreCheckedBeforeAnythingChanges) {
  TStore s;
  auto code = [&](auto f) {
    try {
      f();
    } catch (const ESarvexXlsAdapterException& e) {
      return static_cast<int>(e.ErrorCode());
    }
    return -1;
  };
  EXPECT_EQ(code([&] { s.Cells.SetValue(-1, 0, TCellValue(1.0), -1); }), 37);
  EXPECT_EQ(code([&] { s.Cells.SetValue(1048576, 0, TCellValue(1.0), -1); }), 37);
  EXPECT_EQ(code([&] { s.Cells.SetValue(5, 16384, TCellValue(1.0), -1); }), 38);
  EXPECT_EQ(s.Cells.Get_Count(), 0);
  // Reading past the stored rows is no error.
  s.Cells.SetValue(4, 0, TCellValue(1.0), -1);
  TCellValue v(1.0);
  int32_t xf = 0;
  s.Cells.GetValue(10, 0, -1, v, xf);
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_EQ(xf, -1);
  EXPECT_EQ(code([&] { s.Cells.GetValue(4, 7, 3, v, xf); }), 38);
}

TEST(CellListTest, RowsAndRowRecords) {
  TStore s;
  s.Cells.SetValue(70000, 0, TCellValue(1.0), -1);
  EXPECT_EQ(s.Cells.Get_Count(), 70001);
  EXPECT_TRUE(s.Cells.HasRow(70000));
  EXPECT_FALSE(s.Cells.HasRow(69999));

  EXPECT_EQ(s.Cells.RowHeight(5, false), -1);
  s.Cells.SetRowHeight(5, 400);
  s.Cells.Cells(5)->RowRecord->Hide(true);
  EXPECT_EQ(s.Cells.RowHeight(5, true), 0);
  EXPECT_EQ(s.Cells.RowHeight(5, false), 400);
  EXPECT_FALSE(s.Cells.IsAutoRowHeight(5));

  s.Cells.AddRowRecord(7, std::make_unique<TRowRecord>(300));
  s.Cells.AddRowRecord(7, std::make_unique<TRowRecord>(500));
  EXPECT_EQ(s.Cells.RowHeight(7, false), 300);

  // A new row takes the sheet's default height.
  s.SheetGlobals.EnsureRequiredRecords();
  s.SheetGlobals.DefaultRowHeight->Set_Height(300);
  s.Cells.AddRow(8);
  EXPECT_EQ(s.Cells.RowHeight(8, false), 300);
}

TEST(CellListTest, TidyingDropsTrailingRowsThatCarryNothing) {
  TStore s;
  for (int r = 0; r < 6; ++r) s.Cells.SetValue(r, 0, TCellValue(1.0), -1);
  s.Cells.SetRowHeight(2, 500);
  for (int r = 1; r < 6; ++r) s.Cells.ClearCell(r, 0);
  s.Cells.DeleteEmptyRowRecords(255, 0);
  EXPECT_EQ(s.Cells.Get_Count(), 3);
  EXPECT_TRUE(s.Cells.HasRow(2));
  EXPECT_FALSE(s.Cells.HasRow(1));
  // Loaded cells without ROW records get default ones.
  s.Cells.AddRecord(TCell::Create(0, 0, 5), 10);
  s.Cells.FixRows(0);
  EXPECT_TRUE(s.Cells.HasRow(10));
}

TEST(CellListTest, LoadedRunsSplitIntoCells) {
  TStore s;
  // MULRK of row 3, columns 2..4: 1, 2 and 3 as integer RK values.
  std::vector<uint8_t> body{3, 0, 2, 0};
  for (int v : {1, 2, 3}) {
    const uint32_t rk = (static_cast<uint32_t>(v) << 2) | 2;
    body.insert(body.end(), {0, 0, static_cast<uint8_t>(rk), static_cast<uint8_t>(rk >> 8), 0, 0});
  }
  body.insert(body.end(), {4, 0});
  s.Cells.AddMultipleCells(std::make_unique<TMulRKRecord>(body, nullptr), 3);
  for (int c = 2; c <= 4; ++c) {
    TCellValue v;
    int32_t xf;
    s.Cells.GetValue(3, c, -1, v, xf);
    EXPECT_EQ(v.Value, c - 1);
  }
  EXPECT_EQ(s.Cells.Get_ColCount(), 5);

  TStore other;
  other.Cells.SetValue(1, 0, TCellValue(7.0), -1);
  s.Cells.MergeFromPxlCells(other.Cells);
  TCellValue v;
  int32_t xf;
  s.Cells.GetValue(5, 0, -1, v, xf);
  EXPECT_EQ(v.Value, 7.0);
  other.Cells.GetValue(1, 0, -1, v, xf);
  EXPECT_TRUE(v.IsEmpty());
}

// A store that reserved room for a file's cells lends it to the rows as they load: with ROW
// records first (as an XLS file has them) or without, each row's cells follow the row before's,
// and a row shorter than the one before gives back what it did not fill. The cells read, edit
// and save as those of a store without the room; a row that grows leaves its room, a row given
// away owns its cells, and the room goes when the store is cleared.
TEST(CellListTest, LoadedRowsTakeTheirRoomFromTheStoresLoadingRoom) {
  using morvaine::runtime::TLargeBlock;
  constexpr int32_t Rows = 4000, Cols = 30;  // more than a megabyte of cells
  const auto rowCells = [](int32_t r) {
    std::vector<TCell> cells;
    for (int32_t c = 0; c < Cols - r % 2; ++c) cells.push_back(TCell::Create(c, 0, (r * 64 + c) << 2 | 2));
    return cells;
  };
  // Row records as made, as read from a file's ROW records (height 300 + row % 7), or none.
  enum class TRows { Made, Read, None };
  const auto rowBody = [](int32_t r) {
    std::vector<uint8_t> body(16, 0);
    body[0] = static_cast<uint8_t>(r);
    body[1] = static_cast<uint8_t>(r >> 8);
    body[6] = static_cast<uint8_t>(300 + r % 7);
    body[7] = static_cast<uint8_t>((300 + r % 7) >> 8);
    body[12] = 0x40;
    return body;
  };
  const auto load = [&](TCellList& cells, TRows rows) {
    for (int32_t first = 0; first < Rows; first += 32) {
      for (int32_t r = first; r < first + 32; ++r) {
        if (rows == TRows::Made) cells.AddRowRecord(r, std::make_unique<TRowRecord>(255));
        if (rows == TRows::Read) cells.AddRowRecord(r, rowBody(r), nullptr);
      }
      for (int32_t r = first; r < first + 32; ++r) cells.AddLoadedRun(r, rowCells(r));
    }
  };
  for (const TRows rows : {TRows::Made, TRows::Read, TRows::None}) {
    SCOPED_TRACE(static_cast<int>(rows));
    const bool rowRecordsFirst = rows != TRows::None;
    TStore plain;
    load(plain.Cells, rows);
    if (!rowRecordsFirst) plain.Cells.FixRows(0);
    const std::vector<uint8_t> expected = Save(plain.Cells);
    // The plain store's rows may hold room of its workbook's (TBulkRoom), which stays mapped.
    const size_t before = TLargeBlock::MappedBytes();
    TStore s;
    s.Cells.ReserveLoadingRoom(static_cast<size_t>(Rows) * Cols, Rows, rows == TRows::Read);
    // Sized by the file: whole large pages, filled at a page fault per 2 MB.
    EXPECT_GT(TLargeBlock::MappedBytes(), before);
    EXPECT_EQ((TLargeBlock::MappedBytes() - before) % TLargeBlock::LargePage, 0u);
    load(s.Cells, rows);
    if (!rowRecordsFirst) s.Cells.FixRows(0);
    ASSERT_NE(s.Cells.Cells(0)->BorrowedRoomEnd(), nullptr);
    for (int32_t r = 1; r < Rows; ++r) {
      const TCellAndRowRecordList& row = *s.Cells.Cells(r);
      const TCellAndRowRecordList& above = *s.Cells.Cells(r - 1);
      ASSERT_NE(row.BorrowedRoomEnd(), nullptr) << r;
      ASSERT_EQ(row.CellAt(0), above.CellAt(above.Count() - 1) + 1) << r;
      // The rows' own lists lie side by side in the room too, not on the heap, each followed by
      // its row record when it was read.
      const auto* list = reinterpret_cast<const std::byte*>(&row);
      if (rows != TRows::Read) {
        ASSERT_EQ(list, reinterpret_cast<const std::byte*>(&above) + sizeof(row)) << r;
      } else {
        ASSERT_EQ(list, reinterpret_cast<const std::byte*>(&above) + sizeof(row) + sizeof(TRowRecord)) << r;
        ASSERT_EQ(reinterpret_cast<const std::byte*>(row.RowRecord.get()), list + sizeof(row)) << r;
        ASSERT_EQ(row.RowRecord->Get_Height(), 300 + r % 7) << r;
      }
    }
    EXPECT_EQ(Save(s.Cells), expected);

    // Row 10 grows past its room; row 20 is given away; both keep their cells.
    s.Cells.SetValue(10, 200, TCellValue(5.0), -1);
    EXPECT_EQ(s.Cells.Cells(10)->BorrowedRoomEnd(), nullptr);
    const auto* inRoom = reinterpret_cast<const std::byte*>(s.Cells.Cells(20));
    const bool hadRowRecord = s.Cells.Cells(20)->RowRecord != nullptr;
    TRowListPtr away = s.Cells.NilRecord(20);
    EXPECT_EQ(away->BorrowedRoomEnd(), nullptr);
    EXPECT_NE(reinterpret_cast<const std::byte*>(away.get()), inRoom);
    // Rows removed in the room end there; the rows after them stay as they were.
    s.Cells.RemoveAt(30);
    ASSERT_EQ(s.Cells.Cells(30)->Count(), Cols - 1);
    EXPECT_EQ(s.Cells.Cells(30)->Get_Item(0).Get_RK(), (31 * 64) << 2 | 2);
    TCellValue v;
    int32_t xf;
    s.Cells.GetValue(10, 29, -1, v, xf);
    EXPECT_EQ(v.Value, 10 * 64 + 29);
    s.Cells.GetValue(10, 200, -1, v, xf);
    EXPECT_EQ(v.Value, 5.0);
    s.Cells.Clear();
    EXPECT_EQ(TLargeBlock::MappedBytes(), before);
    ASSERT_EQ(away->Count(), Cols);
    EXPECT_EQ(away->Get_Item(Cols - 1).Get_RK(), (20 * 64 + Cols - 1) << 2 | 2);
    EXPECT_EQ(static_cast<const TCellAndRowRecordList&>(*away).RowRecord != nullptr, hadRowRecord);
    if (rowRecordsFirst) EXPECT_TRUE(hadRowRecord);
    if (rows == TRows::Read) EXPECT_EQ(static_cast<const TCellAndRowRecordList&>(*away).RowRecord->Get_Height(), 306);
  }
  // Too few cells for a large block: the rows keep heap room of their own.
  const size_t before = TLargeBlock::MappedBytes();
  TStore small;
  small.Cells.ReserveLoadingRoom(1000);
  EXPECT_EQ(TLargeBlock::MappedBytes(), before);
  small.Cells.AddLoadedRun(0, rowCells(0));
  small.Cells.AddLoadedRun(1, rowCells(0));
  EXPECT_EQ(small.Cells.Cells(1)->BorrowedRoomEnd(), nullptr);
}

// A loaded number that has no inline form takes its record from the top of the loading room the
// cells leave, while it lasts: it reads and saves as one from the heap, ends there when its cell
// goes, and a row given away takes a copy out of the room before the room goes.
TEST(CellListTest, LoadedNumbersTakeTheirRecordsFromTheLoadingRoomWhileItLasts) {
  constexpr int32_t Rows = 3000, Cols = 40;  // a megabyte of cells: mapped room
  const auto load = [&](TStore& store) {
    for (int32_t r = 0; r < Rows; ++r) {
      std::vector<TCell> cells{TCell::Hold(0, 0, store.Cells.NewLoadedNumber(r + 0.1))};
      for (int32_t c = 1; c < Cols; ++c) cells.push_back(TCell::Create(c, 0, (r * 64 + c) << 2 | 2));
      store.Cells.AddLoadedRun(r, cells);
    }
  };
  const auto number = [](const TStore& store, int32_t r) {
    return static_cast<const TNumberRecord*>(store.Cells.Cells(r)->Get_Item(0).Get_Rec());
  };
  TStore plain, s;
  load(plain);
  EXPECT_FALSE(number(plain, 0)->InLentRoom);
  s.Cells.ReserveLoadingRoom(static_cast<size_t>(Rows) * Cols, Rows);
  load(s);
  ASSERT_TRUE(number(s, 0)->InLentRoom);
  ASSERT_TRUE(number(s, Rows - 1)->InLentRoom);
  EXPECT_EQ(Save(s.Cells), Save(plain.Cells));
  // A number set over one in the room, and a row removed, end theirs there.
  s.Cells.SetValue(7, 0, TCellValue(2.5), -1);
  s.Cells.RemoveAt(8);
  TRowListPtr away = s.Cells.NilRecord(20);
  const auto* kept = static_cast<const TNumberRecord*>(away->Get_Item(0).Get_Rec());
  EXPECT_FALSE(kept->InLentRoom);
  s.Cells.Clear();
  EXPECT_EQ(kept->Value, 21.1);
  EXPECT_EQ(away->Get_Item(Cols - 1).Get_RK(), (21 * 64 + Cols - 1) << 2 | 2);

  // A room too small for all of them: the rest come from the heap, and every number reads back.
  TStore small;
  small.Cells.ReserveLoadingRoom(100000);
  std::vector<TCell> numbers;
  size_t inRoom = 0;
  for (int32_t i = 0; i < 200000; ++i) {
    numbers.push_back(TCell::Hold(0, 0, small.Cells.NewLoadedNumber(i + 0.5)));
    inRoom += static_cast<const TNumberRecord*>(numbers.back().Get_Rec())->InLentRoom;
  }
  EXPECT_GT(inRoom, 0u);
  EXPECT_LT(inRoom, numbers.size());
  for (int32_t i = 0; i < 200000; ++i)
    ASSERT_EQ(static_cast<const TNumberRecord*>(numbers[static_cast<size_t>(i)].Get_Rec())->Value, i + 0.5) << i;
  for (const TCell& cell : numbers) cell.FreeRec();
}

// Rows of a large sheet set cell by cell take their room from the workbook's room (after its
// first megabyte) and read back as set. Clearing the sheet, or taking rows away, gives their room
// back: filling it again takes no more of the room than the first time.
TEST(CellListTest, RowsSetOneByOneInALargeSheetTakeRoomOfTheWorkbook) {
  constexpr int32_t Rows = 10000, Cols = 26;
  TStore s;
  const auto fill = [&](int32_t round) {
    for (int32_t r = 0; r < Rows; ++r)
      for (int32_t c = 0; c < Cols; ++c) s.Cells.SetValue(r, c, TCellValue(double(r * Cols + c + round)), -1);
  };
  const auto check = [&](int32_t round) {
    for (int32_t r = 0; r < Rows; r += 37) {
      ASSERT_EQ(s.Cells.Cells(r)->Count(), Cols) << r;
      for (int32_t c = 0; c < Cols; c += 5) {
        TCellValue v;
        int32_t xf;
        s.Cells.GetValue(r, c, -1, v, xf);
        ASSERT_EQ(v.Value, double(r * Cols + c + round)) << r << "," << c;
      }
    }
  };
  fill(0);
  check(0);
  const size_t mapped = s.Globals.Room.MappedBytes();
  EXPECT_GT(mapped, 0u);
  EXPECT_EQ(s.Cells.Cells(0)->BorrowedRoomEnd(), nullptr);
  EXPECT_NE(s.Cells.Cells(Rows - 1)->BorrowedRoomEnd(), nullptr);
  // A row that outgrows its room moves to room of its own.
  s.Cells.SetValue(Rows - 1, 200, TCellValue(1.0), -1);
  EXPECT_EQ(s.Cells.Cells(Rows - 1)->BorrowedRoomEnd(), nullptr);
  for (int32_t round = 1; round <= 3; ++round) {
    s.Cells.Clear();
    fill(round);
    check(round);
  }
  for (int32_t round = 4; round <= 6; ++round) {
    for (int32_t r = Rows - 1; r >= 0; --r) s.Cells.NilRecord(r);
    fill(round);
    check(round);
  }
  EXPECT_EQ(s.Globals.Room.MappedBytes(), mapped);
}

TEST(CellListTest, KeepTogetherLevels) {
  TStore s;
  s.Cells.KeepRowsTogeher(2, 5, 1, true);
  EXPECT_EQ(s.Cells.GetKeepRowsTogeher(4), 1);
  EXPECT_EQ(s.Cells.GetKeepRowsTogeher(5), 0);
  s.Cells.KeepRowsTogeher(2, 5, 0, false);
  EXPECT_EQ(s.Cells.GetKeepRowsTogeher(3), 1);
  EXPECT_TRUE(s.Cells.HasKeepRowsTogether());
  s.Cells.BreakPages(3, 5);
  EXPECT_EQ(s.Cells.GetKeepRowsTogeher(2), 0);
}

} // namespace

TEST(CellListTest, PocketExcelTableWritesRowsThenCellsPerBlockAndStopsAtItsGrid) {
  TStore s;
  s.Cells.SetValue(0, 1, TCellValue(1.0), -1);
  s.Cells.SetValue(40, 2, TCellValue(2.0), -1);
  s.Cells.SetValue(20000, 0, TCellValue(3.0), -1);  // beyond the Pocket Excel grid
  s.Cells.FixRows(0);
  TMemoryStream out;
  TPxlStream pxl(out);
  TPxlSaveData saveData(&s.Globals, nullptr, nullptr);
  s.Cells.SaveToPxl(pxl, saveData);
  const std::vector<uint8_t> b(out.Memory().begin(), out.Memory().end());
  // ROW is 9 bytes, a NUMBER cell 14: ROW 0, NUMBER (0,1), ROW 40, NUMBER (40,2).
  ASSERT_EQ(b.size(), 2u * (9 + 14));
  const std::vector<std::pair<size_t, std::vector<uint8_t>>> starts = {
      {0, {0x08, 0, 0}}, {9, {0x03, 0, 0, 1}}, {23, {0x08, 40, 0}}, {32, {0x03, 40, 0, 2}}};
  for (const auto& [at, bytes] : starts)
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + bytes.size())),
              bytes)
        << at;
}

} // namespace file_CellListTest
