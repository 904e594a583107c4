/*
 * Checks the sheet name list together with the bound sheet records, then several small records
 * that are read from and written to byte bodies. The name list and the record list are separate
 * objects that must be changed in step, so the tests update names first and records right after.
 * Record tests build bodies by hand, some cut short or continued in a second record, and compare
 * the result with exact bytes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "../records/RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/BoundSheetRecord.h"
#include "sarvex/records/OtherRecords.h"
#include "sarvex/records/SaveData.h"
#include "../core/ErrorOf.h"
#include "../records/WrittenRecord.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

using sarvex::test::Written;
using sarvex::test::XlsErrorOf;

namespace {

using Bytes = std::vector<uint8_t>;

// A stream that tells plain writes from enciphered ones.
class TPlainMarkingStream : public TRecordingStream {
public:
  std::vector<uint8_t> Plain;
  // Notes the raw bytes and still passes them on, so Bytes holds the whole output and Plain just
  // the part written through WriteRaw.
  void WriteRaw(std::span<const uint8_t> bytes, int32_t offset, int32_t count) override {
    Plain.insert(Plain.end(), bytes.begin() + offset, bytes.begin() + offset + count);
    TRecordingStream::WriteRaw(bytes, offset, count);
  }
};

struct TSheets {
  TBoundSheetRecordList records;
  TSheetNameList names;
  void Append(const std::u16string& name) {
    // The name goes in while Count() still equals the new sheet's position. Adding the record
    // first would make both numbers one too high.
    names.Add(records, records.Count(), name, records.Count());
    records.Add(std::make_unique<TBoundSheetRecord>(0, name, 0));
  }
};

} // namespace

TEST(SheetListTest, MakeValidSheetName) {
  // Names are limited to 31 characters and may not end in an apostrophe. An apostrophe in place 31
  // becomes an underscore, one in place 32 is cut off, and in a pair at the end just the last is
  // replaced.
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"a/b\\c?d[e]f*g:h", u"a_b_c_d_e_f_g.h"},
      {u"", u" "},
      {u"it''", u"it'_"},
      {std::u16string(40, u'x'), std::u16string(31, u'x')},
      {std::u16string(30, u'x') + u"'", std::u16string(30, u'x') + u"_"},
      {std::u16string(31, u'x') + u"'", std::u16string(31, u'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(TSheetNameList::MakeValidSheetName(c.in), c.out);
}

TEST(SheetListTest, NamesStayUniqueAndPositionsFollow) {
  TSheets s;
  s.Append(u"Sheet1");
  s.Append(u"Sheet2");
  EXPECT_EQ(s.names.AddUniqueName(s.records, 2, u"Sheet", 2), u"Sheet3");

  TSheets gap;
  gap.Append(u"Sheet1");
  gap.Append(u"Sheet3");
  // The free number 2 is not taken: with Sheet1 and Sheet3 present the answer is Sheet4.
  EXPECT_EQ(gap.names.AddUniqueName(gap.records, 2, u"Sheet", 2), u"Sheet4");

  // Names are compared without regard to case, so SHEET1 collides with Sheet1 and gives error 35,
  // on adding as well as on renaming.
  EXPECT_EQ(XlsErrorOf([&] { s.names.Add(s.records, 3, u"SHEET1", 3); }), XlsErr{35});
  EXPECT_EQ(XlsErrorOf([&] { s.names.Rename(u"Sheet1", u"SHEET2"); }), XlsErr{35});
  s.names.Rename(u"Sheet1", u"Sheet1");
  EXPECT_EQ(s.names.Get_Item(u"sheet1"), 0);
  // A sheet may change the case of its own name.
  s.names.Rename(u"Sheet1", u"SHEET1");
  EXPECT_EQ(s.names.Get_Item(u"SHEET1"), 0);
  s.names.Rename(u"SHEET1", u"Sheet1");

  // Three sheets A, B, C; inserting X at 1 moves B and C to 2 and 3.
  TSheets abc;
  abc.Append(u"A");
  abc.Append(u"B");
  abc.Append(u"C");
  abc.names.Add(abc.records, 1, u"X", 1);
  abc.records.Insert(1, std::make_unique<TBoundSheetRecord>(0, u"X", 0));
  EXPECT_EQ(abc.names.GetSheet(u"B"), 2);
  EXPECT_EQ(abc.names.GetSheet(u"C"), 3);
  // From A, X, B, C the removal of A moves X to 0 and C to 2. The record is deleted afterwards, so
  // the name list still sees the old records.
  abc.names.DeleteSheet(u"A", abc.records, 0);
  abc.records.Delete(0);
  EXPECT_EQ(abc.names.GetSheet(u"X"), 0);
  EXPECT_EQ(abc.names.GetSheet(u"C"), 2);
  EXPECT_EQ(abc.names.Get_Item(u"A"), -1);
  try {
    abc.names.GetSheet(u"A");
    FAIL();
  } catch (const ESarvexException& e) {
    EXPECT_EQ(e.Message(), u"Sheet does not exist: \"A\"");
  }
  abc.names.Rename(u"C", u"D");
  EXPECT_EQ(abc.names.GetSheet(u"D"), 2);
}

TEST(SheetListTest, BoundSheetRecordFields) {
  // The 16-bit options are split into two bytes: 0x0200 gives 0 for the first flags and 2 for the
  // second.
  TBoundSheetRecord sheet(0x0200, u"Chart \u0416", int64_t{0x12345678});
  EXPECT_EQ(sheet.GetOffset(), 0x12345678);
  EXPECT_EQ(sheet.Get_OptionFlags2(), 2);
  EXPECT_EQ(sheet.Get_SheetName(), u"Chart \u0416");
  EXPECT_EQ(sheet.Data[7], 1) << "a name above 0xFF is stored wide";
  sheet.Set_SheetName(u"Plain");
  EXPECT_EQ(sheet.Get_SheetName(), u"Plain");
  EXPECT_EQ(sheet.GetOffset(), 0x12345678);
  // The field has 32 bits, so 0x100000010 keeps its low part, 0x10.
  sheet.SetOffset(0x1'0000'0010);
  EXPECT_EQ(sheet.GetOffset(), 0x10);
  EXPECT_EQ(XlsErrorOf([&] { sheet.Set_SheetName(std::u16string(256, u'n')); }), XlsErr::ErrInvalidString);

  // Only the stream position goes out unenciphered.
  TPlainMarkingStream stream;
  TSaveData saveData(0, nullptr, nullptr, nullptr, 0);
  sheet.SaveToStream(stream, saveData, 0);
  EXPECT_EQ(stream.Plain, (Bytes{0x10, 0, 0, 0}));
  EXPECT_EQ(static_cast<int32_t>(stream.Bytes.size()), sheet.TotalSize());

  TBoundSheetRecord package(0, u"S", std::u16string(u"rId3"));
  EXPECT_EQ(static_cast<TBoundSheetRecord*>(package.DoCopyTo(nullptr).get())->RelationshipId, u"rId3");

  std::unique_ptr<TContinueRecord> none;
  // Bytes 0-3 are the offset, 4-5 the flags, 6 the character count and 7 the width flag. This body
  // claims nine characters, holds one and has no continuation, so reading the name fails.
  TBoundSheetRecord damaged(0x0085, Bytes{0, 0, 0, 0, 0, 0, 9, 0, 'a'}, none);
  EXPECT_EQ(XlsErrorOf([&] { damaged.Get_SheetName(); }), XlsErr::ErrReadingRecord);
  // A continuation begins with its own width flag. Here it is 1, so 'b' takes two bytes although
  // 'a' took one.
  std::unique_ptr<TContinueRecord> rest = std::make_unique<TContinueRecord>(0x003C, Bytes{1, 'b', 0});
  TBoundSheetRecord split(0x0085, Bytes{0, 0, 0, 0, 0, 0, 2, 0, 'a'}, rest);
  EXPECT_EQ(split.Get_SheetName(), u"ab");
}

TEST(SheetListTest, Visibility) {
  TBoundSheetRecordList list;
  list.Add(std::make_unique<TBoundSheetRecord>(0x03, u"a", 0));
  // The low two bits hold the state. 0xFD ends in 01, hidden; the 11 of 0x03 reads as visible.
  // Setting a state replaces those bits and keeps the rest: 0xFD becomes 0xFE, then 0xFC.
  list.Add(std::make_unique<TBoundSheetRecord>(0xFD, u"b", 0));
  EXPECT_EQ(list.GetSheetVisible(0), TXlsSheetVisible::Visible);
  EXPECT_EQ(list.GetSheetVisible(1), TXlsSheetVisible::Hidden);
  list.SetSheetVisible(1, TXlsSheetVisible::VeryHidden);
  EXPECT_EQ(list[1]->Get_OptionFlags1(), 0xFE);
  list.SetSheetVisible(1, TXlsSheetVisible::Visible);
  EXPECT_EQ(list[1]->Get_OptionFlags1(), 0xFC);
}

TEST(OtherRecordsTest, CodeNameInterfaceAndQueries) {
  // The body length 9 is a two-byte count, a width flag and six characters.
  EXPECT_EQ(Written(TCodeNameRecord(u"Sheet1")), (Bytes{0xBA, 0x01, 9, 0, 6, 0, 0, 'S', 'h', 'e', 'e', 't', '1'}));
  std::unique_ptr<TContinueRecord> tail = std::make_unique<TContinueRecord>(0x003C, Bytes{0, 'c', 'd'});
  TCodeNameRecord split(0x01BA, Bytes{4, 0, 0, 'a', 'b'}, tail);
  EXPECT_EQ(split.Get_SheetName(), u"abcd");

  std::unique_ptr<TContinueRecord> none;
  EXPECT_EQ(Written(TInterfaceHdrRecord(0x00E1, {}, none)), (Bytes{0xE1, 0, 2, 0, 0xB0, 0x04}));
  EXPECT_FALSE(TQSIRecord::IsQuery(0x00B0));
  EXPECT_TRUE(TQSIRecord::IsQuery(0x0895));
  Bytes sortData(14, 0);
  // 0x28 is 5 shifted left by three bits, so spf must skip the low three bits of byte 12.
  sortData[12] = 0x28;
  EXPECT_EQ(TSortDataRecord(0x0895, sortData).spf(), 5);
  EXPECT_EQ(Written(TCountryRecord()), (Bytes{0x8C, 0, 4, 0, 1, 0, 1, 0}));
}

TEST(OtherRecordsTest, TabColours) {
  // A four-byte header and a 40-byte body make 44, so the positions below add 4 to an offset in
  // the body. Body byte 24 is the colour kind, 2 for RGB and 1 for an index, and the value starts
  // at 28.
  const Bytes rgb = Written(TSheetExtRecord(TExcelColor::FromArgb(0x33, 0x66, 0x99)));
  ASSERT_EQ(rgb.size(), 44u);
  EXPECT_EQ(rgb[4 + 24], 2);
  EXPECT_EQ(Bytes(rgb.begin() + 4 + 28, rgb.begin() + 4 + 32), (Bytes{0x33, 0x66, 0x99, 0xFF}));
  const TSheetExtRecord back(0x0862, Bytes(rgb.begin() + 4, rgb.end()));
  EXPECT_EQ(back.GetTabColor(), TExcelColor::FromArgb(0x33, 0x66, 0x99));

  const Bytes indexed = Written(TSheetExtRecord(TExcelColor::FromBiff8ColorIndex(5)));
  EXPECT_EQ(indexed[4 + 16], 0x7F);
  EXPECT_EQ(indexed[4 + 20], 0xFF) << "index 0x7F and the calculated flag";
  EXPECT_EQ(indexed[4 + 24], 1);
  EXPECT_EQ(indexed[4 + 28], 0x7F);

  // A 20-byte body ends before the colour kind, so the colour comes from the index at byte 16.
  // Writing it again gives the full 44 bytes.
  Bytes shortBody(20, 0);
  shortBody[16] = 10;
  const TSheetExtRecord palette(0x0862, shortBody);
  EXPECT_EQ(palette.GetTabColor(), TExcelColor::FromBiff8ColorIndex(10));
  EXPECT_TRUE(palette.Calculated);
  EXPECT_EQ(Written(palette).size(), 44u);
}
