/*
 * Checks fixed byte layouts, index limits and error texts of the record base class, the Biff8Utils
 * helpers and the in-memory stream MemOle2. A small cell record is saved into a MemOle2 and its
 * bytes are compared with TotalSize. ErrorOf turns an expected exception into its message, so the
 * exact wording is tested together with the limit.
 */
#include "sarvex/records/BaseRowColRecord.h"

#include <gtest/gtest.h>

#include "sarvex/core/SarvexException.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/xls/MemOle2.h"
#include "../core/ErrorOf.h"

using namespace sarvex;

using sarvex::test::ErrorOf;

namespace {

// A row-and-column record that keeps the default body: row and column.
class TTestCell : public TBaseRowColRecord {
public:
  int32_t Row = 0, Col = 0;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TTestCell>(*this); }
  int32_t Get_GetId() const override { return 0x0201; }
  int32_t GetPxlId() const override { return 0; }
  // The row comes from the argument, not from the Row field, so one record can be written for
  // whatever row the caller is at.
  void SaveToStream(IDataStream& s, TSaveData&, int32_t row) const override {
    s.WriteHeader(0x0201, 4);
    s.WriteRow(row);
    s.WriteCol(Col);
  }
};

} // namespace

TEST(BaseRowColRecordTest, DefaultsAndCopy) {
  TTestCell cell;
  cell.Col = 7;
  EXPECT_EQ(cell.TotalSize(), 8);
  EXPECT_EQ(cell.CellType(), 0);
  EXPECT_FALSE(cell.Get_AllowCopyOnOnlyFormula());
  MemOle2 out;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  cell.SaveToStream(out, save, 3);
  EXPECT_EQ(out.Size(), cell.TotalSize());
  // Four header bytes (id 0x0201, length 4) and two 16-bit values, low byte first: row 3 from the
  // call and column 7 from the field, 8 bytes in all.
  EXPECT_EQ(out.GetBytes(), (std::vector<uint8_t>{0x01, 0x02, 4, 0, 3, 0, 7, 0}));
  const auto copy = TBaseRecord::Clone(&cell, nullptr);
  EXPECT_EQ(dynamic_cast<TTestCell&>(*copy).Col, 7);
}

TEST(BaseRowColRecordTest, IncRefLimits) {
  int32_t row = 65535;
  EXPECT_EQ(ErrorOf([&] { TBaseRowColRecord::IncRef(row, 1, 65535, XlsErr{49}); }),
            u"Too many rows (65537): The maximum number of rows supported by this file format is 65536.");
  // The sum is stored before the limit is tested, so the caller's value has changed even though
  // the call threw. The message counts from one: index 65536 is reported as row 65537, and below 3
  // - 4 = -1 as column 0.
  EXPECT_EQ(row, 65536);
  int32_t col = 3;
  EXPECT_EQ(ErrorOf([&] { TBaseRowColRecord::IncRef(col, -4, 255, XlsErr{50}); }),
            u"Too many columns (0): The maximum number of columns supported by this file format is 256.");
  int32_t ok = 10;
  TBaseRowColRecord::IncRef(ok, 5, 255, XlsErr{50});
  EXPECT_EQ(ok, 15);
}

TEST(Biff8UtilsTest, LimitsAndContraction) {
  using namespace Biff8Utils;
  EXPECT_EQ(CheckAndContractRelativeBiff8Row(-32768), 0x8000);
  EXPECT_EQ(ErrorOf([] { CheckAndContractRelativeBiff8Row(32767); }),
            u"Too many rows (32767): The maximum number of rows supported by this file format is 65536.");
  EXPECT_EQ(CheckAndContractRelativeBiff8Col(-128), 0x80);
  EXPECT_THROW(CheckAndContractRelativeBiff8Col(127), ESarvexException);
  EXPECT_EQ(CheckAndContractBiff8Row(1048575), 65535);
  EXPECT_EQ(ErrorOf([] { CheckAndContractBiff8Row(65536); }),
            u"Too many rows (65537): The maximum number of rows supported by this file format is 65536.");
  EXPECT_EQ(CheckAndContractBiff8Col(16383), 255);
  EXPECT_EQ(ExpandBiff8Row(65535), 1048575);
  EXPECT_EQ(ExpandBiff8Col(255), 16383);
  // Just the last column stands for "to the end of the sheet" and is widened; 254 stays as it is.
  EXPECT_EQ(ExpandBiff8Col(254), 254);
  EXPECT_THROW(CheckXF(4001), ESarvexException);
  int32_t value = -5, other = 9;
  // One negative argument resets both values to 0, while the accepted 4000 leaves both alone.
  CheckChart(value, other);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(other, 0);
  value = 4000;
  other = 9;
  CheckChart(value, other);
  EXPECT_EQ(value, 4000);
  EXPECT_EQ(other, 9);
}

TEST(MemOle2Test, BytesAndCopies) {
  MemOle2 empty;
  std::vector<uint8_t> buffer(4, 9);
  empty.SaveBytes(buffer, 2);
  EXPECT_EQ(buffer, (std::vector<uint8_t>(4, 9)));
  MemOle2 mem;
  mem.Write32(0x04030201u);
  mem.WriteColByte(5);
  EXPECT_EQ(mem.Size(), 5);
  std::vector<uint8_t> target(7, 0);
  // The second argument is the offset in the target: five bytes from index 2 exactly fill a buffer
  // of seven.
  mem.SaveBytes(target, 2);
  EXPECT_EQ(target, (std::vector<uint8_t>{0, 0, 1, 2, 3, 4, 5}));
  EXPECT_THROW(mem.WriteCol(256), ESarvexException);
  morvaine::runtime::TReadOnlyMemoryStream notMemory(target);
  MemOle2 over(notMemory);
  // GetBytes needs a memory stream of its own, so wrapping another kind of stream ends in the
  // internal error.
  EXPECT_EQ(ErrorOf([&] { over.GetBytes(); }), u"Sarvex: Internal Error.");
}
