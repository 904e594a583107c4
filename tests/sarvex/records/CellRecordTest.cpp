/*
 * Checks how cell contents are encoded, packed into cell entries and written as BIFF8 records. A
 * number that fits the four-byte RK form is kept inside the entry, while other contents live in a
 * record the entry refers to, which the tests release with FreeRec after the last use. Saving goes
 * through the cell, which supplies the column and format while the caller supplies the row. The
 * last test goes the other way and splits a record holding several cells into single entries.
 */
#include "sarvex/records/CellRecord.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/Biff8XFMap.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/Cell.h"
#include "sarvex/workbook/MultipleValueRecord.h"
#include "sarvex/workbook/SST.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {

TSaveData NewSaveData() { return TSaveData(0, nullptr, nullptr, nullptr, 0); }

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> r;
  for (int b : list) r.push_back(static_cast<uint8_t>(b));
  return r;
}

// Writes one cell at the row and checks that the size it reports is what it wrote.
std::vector<uint8_t> Saved(const TCell& cell, int32_t row) {
  TRecordingStream s;
  TSaveData save = NewSaveData();
  cell.SaveToStream(s, save, 1, row);
  EXPECT_EQ(static_cast<int32_t>(s.Bytes.size()), cell.TotalSize());
  return s.Bytes;
}

// Shifts the index by 15, so 16, 17 and 18 in a record become 1, 2 and 3, and a test can tell that
// the map was used.
class TFixedXFMap : public IBiff8XFMap {
public:
  int32_t GetCellXF2007(int32_t biff8XF) const override { return biff8XF - 15; }
};

} // namespace

TEST(RKTest, EncodingTable) {
  struct Case {
    double value;
    bool isRK;
    uint32_t rk;
  };
  // The two lowest bits of an RK choose its form: bit 1 marks a whole number shifted left by two,
  // bit 0 a value stored a hundredfold. So 12345.67 becomes 1234567, shifted to 0x4B5A1C, and with
  // both bits set 0x4B5A1F. 0.1 becomes 10.0, whose top bits 0x40240000 take bit 0 and give
  // 0x40240001. With neither bit set the RK is the upper half of the double, as for 1.0.
  const Case cases[] = {
      {1.0, true, 0x3FF00000},        {12345.67, true, 0x004B5A1F}, {536870911, true, 0x7FFFFFFE},
      {524289, true, 0x00200006},     {0.1, true, 0x40240001},      {1.23, true, 0x405EC001},
      {-0.0, true, 0},                {536870912, true, 0x41C00000}, {262145, true, 0x41100004},
      {3.14159, false, 0},            {123456789.5, false, 0},      {1e301, false, 0},
      // Each form at its edges: top bits of the value (dates), a whole number (also negative), top
      // bits or a whole number of the hundredfold (amounts); values that fit none.
      {45000, true, 0x40E5F900},      {0.5, true, 0x3FE00000},      {-536870912, true, 0xC1C00000},
      {-536870911, true, 0x80000006}, {123456789, true, 0x1D6F3456}, {-123456789, true, 0xE290CBAE},
      {2.7, true, 0x4070E001},        {-2.7, true, 0xC070E001},     {5368709.12, true, 0x41C00001},
      {-5368709.12, true, 0xC1C00001}, {-536870913, false, 0},      {5368709.11, false, 0},
      {-5368709.13, false, 0},        {-1234567.89, false, 0},      {-1e300, false, 0},
      {std::numeric_limits<double>::quiet_NaN(), false, 0},      {std::numeric_limits<double>::infinity(), false, 0},
  };
  for (const Case& c : cases) {
    int32_t rk = 0;
    ASSERT_EQ(TRKRecord::EncodeRK(c.value, rk), c.isRK) << c.value;
    if (!c.isRK) continue;
    EXPECT_EQ(static_cast<uint32_t>(rk), c.rk) << c.value;
    const double back = TRKRecord::GetValue(rk);
    EXPECT_EQ(back, c.value);
    EXPECT_EQ(std::signbit(back), c.value < 0); // -0 reads back as +0
  }
  // Where EncodeRK answers false, the constructor throws, so a caller must test the value first.
  EXPECT_THROW(TRKRecord(1e301), ESarvexException);
  EXPECT_EQ(TRKRecord(1.0).RK, 0x3FF00000);
}

// A hundredfold that rounds to a short double must not turn a number into its neighbour.
TEST(RKTest, OnlyNumbersThatReadBackBitForBit) {
  // The sum is 0.7999999999999999, one step below 0.8. Stored as 80 hundredths it would read back
  // as 0.8.
  EXPECT_FALSE(TRKRecord::IsRK(0.7 + 0.1));
  EXPECT_FALSE(TRKRecord::IsRK(std::nextafter(0.1, 0.0)));
  int checked = 0;
  for (int k = -3000; k <= 3000; ++k) {
    const double base = k / 100.0;
    // Takes each amount in hundredths, its two neighbouring doubles, a scaled value and a
    // reciprocal. The k | 1 makes the divisor odd, so it is never zero.
    for (double v : {base, std::nextafter(base, -1e9), std::nextafter(base, 1e9), base * 1024, 1.0 / (k | 1)}) {
      int32_t rk = 0;
      if (!TRKRecord::EncodeRK(v, rk)) continue;
      ++checked;
      // Compares bits because == would treat -0 and +0 as equal. A zero of either sign is expected
      // back as +0.
      ASSERT_EQ(std::bit_cast<uint64_t>(TRKRecord::GetValue(rk)), std::bit_cast<uint64_t>(v == 0 ? 0.0 : v)) << v;
    }
  }
  // Without this count the loop would also pass if nothing could be encoded.
  EXPECT_GT(checked, 6000);
}

TEST(CellTest, EntryPacksColumnFormatAndInlineRK) {
  TCell rk = TCell::Create(300, 17, new TRKRecord(2.5));
  EXPECT_TRUE(rk.IsRK());
  EXPECT_EQ(rk.Get_Col(), 300);
  EXPECT_EQ(rk.Get_XF(), 17);
  EXPECT_EQ(rk.GetValue(nullptr).Value, 2.5);
  // There is no record to return, because the RK value sits in the entry itself.
  EXPECT_EQ(rk.Get_AsCell(), nullptr);
  EXPECT_EQ(TCell::Create(16384 + 5, 1, 0).Get_Col(), 5); // only 14 bits of the column
  // Both calls return the changed entry, so they can be chained; the kind of content is kept.
  const TCell moved = rk.IncCol(-1).ChangeXF(3);
  EXPECT_EQ(moved.Get_Col(), 299);
  EXPECT_EQ(moved.Get_XF(), 3);
  EXPECT_TRUE(moved.IsRK());
  EXPECT_TRUE(TCell::Create().Get_IsEmpty());
  EXPECT_TRUE(TCell::Create().Get_NullValue());
  const TCell blank = TCell::CreateBlank(2, 0);
  EXPECT_TRUE(blank.Get_IsBlank());
  blank.FreeRec(); // the shared blank survives
  EXPECT_TRUE(TCell::CreateBlank(2, 0).Get_IsBlank());
}

TEST(CellTest, RecordBytesAndSizes) {
  TSST sst;
  struct Case {
    const char* name;
    TCell cell;
    std::vector<uint8_t> bytes;
  };
  // Each record is an id, a length, the row, the column, the format and then the content, low byte
  // first. Row 3 comes from the call to Saved below. Format 0 is written as 15, while 20 stays 20.
  // BOOLERR ends in a value byte and a flag, where flag 1 marks an error code. The six 9s at the
  // start of the LABEL body are placeholders that saving replaces with the row, column and format.
  const Case cases[] = {
      {"RK", TCell::Create(1, 0, new TRKRecord(1.0)), Bytes({0x7E, 2, 10, 0, 3, 0, 1, 0, 15, 0, 0, 0, 0xF0, 0x3F})},
      {"NUMBER", TCell::Create(1, 20, new TNumberRecord(3.14159)),
       Bytes({0x03, 2, 14, 0, 3, 0, 1, 0, 20, 0, 0x6E, 0x86, 0x1B, 0xF0, 0xF9, 0x21, 0x09, 0x40})},
      {"BLANK", TCell::CreateBlank(0, 0), Bytes({0x01, 2, 6, 0, 3, 0, 0, 0, 15, 0})},
      {"BOOLERR true", TCell::Create(2, 0, new TBoolErrRecord(true)), Bytes({0x05, 2, 8, 0, 3, 0, 2, 0, 15, 0, 1, 0})},
      {"BOOLERR error", TCell::Create(2, 0, new TBoolErrRecord(TVevFormulaErrorValue::ErrDiv0)),
       Bytes({0x05, 2, 8, 0, 3, 0, 2, 0, 15, 0, 7, 1})},
      {"LABEL", TCell::Create(0, 0, new TLabelRecord(Bytes({9, 9, 9, 9, 9, 9, 2, 0, 0, 'h', 'i'}))),
       Bytes({0x04, 2, 11, 0, 3, 0, 0, 0, 15, 0, 2, 0, 0, 'h', 'i'})},
      {"LABELSST", TCell::Create(4, 0, sst.AddString(u"x", {})), Bytes({0xFD, 0, 10, 0, 3, 0, 4, 0, 15, 0, 0, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Saved(c.cell, 3), c.bytes) << c.name;
    c.cell.FreeRec();
  }
}

TEST(CellTest, BooleanWithAnyNonZeroByteIsTrueAndWrittenAsOne) {
  // The first argument is the value byte and the second the error flag, so this is a boolean
  // stored as 2.
  const TCell cell = TCell::Create(0, 0, new TBoolErrRecord(2, 0));
  const TCellValue value = cell.GetValue(nullptr);
  EXPECT_EQ(value.Kind, TCellContentKind::Boolean);
  EXPECT_EQ(value.Value, 1.0);
  int32_t kind = 0, err = 0;
  EXPECT_EQ(cell.GetNumericValue(kind, err), 1.0);
  EXPECT_EQ(kind, 4);
  // Byte 10 is the value: it follows the 4 header bytes and the 6 for row, column and format.
  EXPECT_EQ(Saved(cell, 0)[10], 1);
  cell.FreeRec();

  // An unknown error byte reads as #N/A.
  TBoolErrRecord odd(0x55, 1);
  EXPECT_EQ(odd.GetValue(nullptr).Kind, TCellContentKind::Error);
  EXPECT_EQ(odd.GetNumericValue(kind, err), 0.0);
  EXPECT_EQ(err, 0x2A);
}

TEST(CellTest, TextRecordsAndFailures) {
  // Six bytes of cell position and format, the count 3, a flag byte of 1 for two-byte characters,
  // then the text low byte first. A9 03 is U+03A9.
  TLabelRecord label(Bytes({0, 0, 0, 0, 0, 0, 3, 0, 1, 'a', 0, 0x3A9 & 0xFF, 0x03, 'c', 0}));
  EXPECT_EQ(label.GetValue(nullptr).Text.Value(), u"a\u03A9c");
  int32_t kind = 0, err = 0;
  // Text answers 1.0 just as a true boolean does, so a caller has to look at the kind, 3 here and
  // 4 there, to tell them apart.
  EXPECT_EQ(label.GetNumericValue(kind, err), 1.0);
  EXPECT_EQ(kind, 3);
  // A count that runs past the body.
  EXPECT_THROW(TLabelRecord(Bytes({0, 0, 0, 0, 0, 0, 9, 0, 0, 'a'})).GetValue(nullptr), ESarvexException);
  // Three bytes cannot hold the row, column and format, and the seven in the next line end before
  // the number is complete.
  EXPECT_THROW(TLabelRecord(Bytes({0, 0, 0})), ESarvexException);
  EXPECT_THROW(TNumberRecord::CreateFromBiff8(Bytes({0, 0, 0, 0, 0, 0, 1})), ESarvexException);

  TRecordingStream s;
  TSaveData save = NewSaveData();
  const TCell plain = TCell::Create(0, 0, new TxLabelRecord(u"t"));
  // This kind of label has no BIFF8 form, so saving it is refused.
  EXPECT_THROW(plain.SaveToStream(s, save, 1, 0), ESarvexException);
  plain.FreeRec();
  const TCell far = TCell::Create(300, 0, new TNumberRecord(1.5));
  EXPECT_THROW(far.SaveToStream(s, save, 1, 0), ESarvexException); // beyond BIFF8's 256 columns
  // 65535 is the last row BIFF8 can address, so this one is just past the end.
  EXPECT_THROW(TCell::Create(0, 0, 1).SaveToStream(s, save, 1, 65536), ESarvexException);
  far.FreeRec();
}

TEST(CellTest, CannotJoinRecordsAnswerWholeSizeAndWriteNothing) {
  TNumberRecord number(5.5);
  TRecordingStream s;
  TSaveData save = NewSaveData();
  number.SaveFirstMul(s, save, 0, 0, 0, 30);
  number.SaveMidMul(s, 0, save);
  number.SaveLastMul(s, 1, 0, save);
  EXPECT_TRUE(s.Bytes.empty());
  // A number cannot share a record with its neighbours, so its size is 4 + 14 bytes whether it is
  // first, in the middle or last in a run.
  EXPECT_EQ(number.TotalSizeFirst(), 18);
  EXPECT_EQ(number.TotalSizeMid(), 18);
  EXPECT_EQ(number.TotalSizeLast(), 18);
}

TEST(MultipleValueRecordTest, MulRKAndMulBlankYieldOneEntryPerItem) {
  const TFixedXFMap map;
  // Row 7, first column 2, three items, last column 4.
  TMulRKRecord mulrk(Bytes({7, 0, 2, 0, 16, 0, 0, 0, 0xF0, 0x3F, 17, 0, 6, 0, 0, 0, 18, 0, 0x1F, 0x5A, 0x4B, 0, 4, 0}),
                     &map);
  std::vector<TCell> cells;
  while (!mulrk.Eof()) cells.push_back(mulrk.ExtractOneRecord());
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(mulrk.Get_Row(), 7);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(cells[i].IsRK());
    EXPECT_EQ(cells[i].Get_Col(), 2 + i);
    EXPECT_EQ(cells[i].Get_XF(), 1 + i);
  }
  // The items hold 0x3FF00000, then 6, which is 1 shifted left by two with bit 1 set, then
  // 0x4B5A1F, which is 1234567 hundredths.
  EXPECT_EQ(cells[0].GetValue(nullptr).Value, 1.0);
  EXPECT_EQ(cells[1].GetValue(nullptr).Value, 1.0); // integer form of 1
  EXPECT_EQ(cells[2].GetValue(nullptr).Value, 12345.67);

  // Starts at column 254 with formats 15, 16 and 17 and names 256 as its last column, so the third
  // item falls outside the grid. Without a map the format indexes are kept as they stand.
  TMulBlankRecord mulblank(Bytes({0, 0, 254, 0, 15, 0, 16, 0, 17, 0, 0, 1}), nullptr);
  EXPECT_EQ(mulblank.ExtractOneRecord().Get_Col(), 254);
  EXPECT_EQ(mulblank.ExtractOneRecord().Get_XF(), 16);
  EXPECT_THROW(mulblank.ExtractOneRecord(), ESarvexException); // column 256 is outside the grid
  // Four bytes are too few for the row, first column and last column, even with no items.
  EXPECT_THROW(TMulBlankRecord(Bytes({0, 0}), nullptr), ESarvexException);
}
