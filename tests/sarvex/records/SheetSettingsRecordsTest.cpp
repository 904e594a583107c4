/*
 * Checks sheet-level records: the option word of WSBOOL, the outline gutters, and a run of small
 * records compared as one block of bytes. Values go in through setters or raw bodies and come out
 * through a recording stream or the getters. Bodies too short for a record's fixed fields throw in
 * some classes and read as a default in others, and the tests pin which.
 */
#include "sarvex/records/SheetSettingsRecords.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "RecordingStream.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/CellList.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

// Reads a little-endian word, and b must hold at least at + 2 bytes. Offset 4 is the first body
// word of a record.
uint16_t SettingsU16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

TEST(SheetSettingsRecordsTest, WsBoolKeepsOutlineSymbolsInBit10) {
  TRecordingStream fresh;
  TWsBoolRecord::SaveWsBool(fresh, TWsBool());
  EXPECT_EQ(fresh.Bytes, (std::vector<uint8_t>{0x81, 0, 2, 0, 0xC1, 0x04}));

  // The word 0x08C1 has bit 11 set and bit 10 clear. It is written back as 0x04C1, the same word a
  // new sheet gets.
  const std::vector<uint8_t> loaded{0xC1, 0x08};
  TRecordingStream back;
  TWsBoolRecord::SaveWsBool(back, TWsBoolRecord::GetData(loaded));
  EXPECT_EQ(SettingsU16(back.Bytes, 4), 0x04C1);

  // 0xFDF1 becomes 0xF5F1: bit 11 is the one bit that is not kept.
  const std::vector<uint8_t> all{0xF1, 0xFD};
  EXPECT_EQ(TWsBoolRecord::GetData(all).ToWord(), 0xF5F1);
  EXPECT_THROW(TWsBoolRecord::GetData(std::vector<uint8_t>{1}), std::out_of_range);
}

TEST(SheetSettingsRecordsTest, GutsLevels) {
  struct TCase {
    int Level, Gutter, Levels;
  };
  // A level from 1 to 7 gives a gutter of 12 * level + 29 and a stored count of level + 1, so 3
  // gives 65 and 4. Levels of 0 or less store zeros, and 9 is treated as 7.
  for (auto c : {TCase{0, 0, 0}, TCase{-2, 0, 0}, TCase{1, 41, 2}, TCase{3, 65, 4}, TCase{7, 113, 8}, TCase{9, 113, 8}}) {
    TGutsRecord guts;
    guts.Set_RowLevel(c.Level);
    guts.Set_ColLevel(c.Level);
    EXPECT_EQ(guts.GetWord(0), c.Gutter) << c.Level;
    EXPECT_EQ(guts.GetWord(2), c.Gutter);
    EXPECT_EQ(guts.Get_RowLevel(), c.Levels);
    EXPECT_EQ(guts.Get_ColLevel(), c.Levels);
  }
  EXPECT_TRUE(TGutsRecord().RecalcGuts);
  // Loaded gutters are not marked for recalculation and go out unchanged.
  TGutsRecord loaded(0x0080, {1, 0, 2, 0, 3, 0, 4, 0});
  EXPECT_FALSE(loaded.RecalcGuts);
  TRecordingStream stream;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  loaded.SaveToStream(stream, save, 0);
  EXPECT_EQ(stream.Bytes, (std::vector<uint8_t>{0x80, 0, 8, 0, 1, 0, 2, 0, 3, 0, 4, 0}));
  EXPECT_THROW(TGutsRecord(0x0080, {1, 0}), ESarvexXlsAdapterException);

  // The deepest row outline level of the sheet.
  TWorkbookGlobals globals;
  TCellList cells(&globals, nullptr, nullptr);
  cells.AddRow(4);
  // Row level 3 must give the same 65 and 4 as setting the level directly.
  cells.Cells(4)->RowRecord->SetRowOutlineLevel(3);
  TGutsRecord guts;
  cells.CalcRowGuts(guts);
  EXPECT_EQ(guts.GetWord(0), 65);
  EXPECT_EQ(guts.Get_RowLevel(), 4);
}

TEST(SheetSettingsRecordsTest, SmallRecordsAsWritten) {
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  TRecordingStream s;
  TPrintHeadersRecord::SaveRecord(s, true);
  TPrintGridLinesRecord::SaveRecord(s, false);
  TFilterModeRecord::SaveRecord(s);
  TAutoFilterInfoRecord::SaveRecord(s, 3);
  TUnitsRecord::SaveRecord(s, 0);
  TSyncRecord(std::vector<uint8_t>{12, 0, 3, 0}).SaveToStream(s, save, 0);
  TDefaultRowHeightRecord().SaveToStream(s, save, 0);
  EXPECT_EQ(s.Bytes, (std::vector<uint8_t>{0x2A, 0, 2, 0, 1, 0,    0x2B, 0, 2, 0, 0, 0,     0x9B, 0, 0, 0,
                                           0x9D, 0, 2, 0, 3, 0,    0x01, 0x10, 2, 0, 0, 0,  0x97, 0, 4, 0,
                                           12, 0, 3, 0,            0x25, 0x02, 4, 0, 0, 0, 0xFF, 0}));

  // The last row is at offset 4 and the last column at offset 10.
  TDimensionsRecord dims(0x0200, {0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 3, 0, 0, 0});
  EXPECT_EQ(dims.LastRow(), 10);
  EXPECT_EQ(dims.LastCol(), 3);
  EXPECT_THROW(TDimensionsRecord(0x0200, {0, 0}), ESarvexXlsAdapterException);

  std::vector<uint8_t> af(60, 0);
  // Four 0xFF bytes at offset 40 mark the filter as the sheet's own and not a table's. The view id
  // starts right after them, so 0x78 becomes the low byte of D1.
  for (int i = 40; i < 44; ++i) af[i] = 0xFF;
  af[44] = 0x78;
  TAutoFilter12Record filter(0x087E, af);
  EXPECT_TRUE(filter.Get_IsSheetAutoFilter());
  EXPECT_EQ(filter.Get_CustomView().D1, 0x78u);
  EXPECT_FALSE(TAutoFilter12Record(0x087E, {1, 2}).Get_IsSheetAutoFilter());
}

} // namespace
