/*
 * Checks row records against the exact bytes of the BIFF8 ROW record, in both directions, and then
 * the state kept in memory. Rows are saved through a recording stream and compared by their bytes,
 * read from hand-written bodies with a stub XF map, and collapsed, cloned and copied. Offsets in
 * written bytes are 4 higher than in a body passed to the reader, because the record header comes
 * first.
 */
#include "sarvex/workbook/RowRecord.h"

#include <gtest/gtest.h>

#include "../records/RecordingStream.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/records/Biff8XFMap.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/WorkbookGlobals.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

namespace {
std::vector<uint8_t> Written(const TRowRecord& row, int32_t r, int32_t first, int32_t limit, TSaveData& save) {
  TRecordingStream s;
  row.SaveToStream(s, save, r, first, limit);
  EXPECT_EQ(static_cast<int32_t>(s.Bytes.size()), row.TotalSize());
  return s.Bytes;
}

class TOffsetMap : public IBiff8XFMap {
public:
  // Subtracting 15 makes a mapped XF differ from the stored one, so the test can tell that the map
  // was used: 20 comes out as 5.
  int32_t GetCellXF2007(int32_t biff8XF) const override { return biff8XF - 15; }
};
} // namespace

TEST(RowRecordTest, PlainAndFormattedRowBytes) {
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  const TRowRecord plain(255);
  EXPECT_EQ(plain.GetOptions(), 0x100);
  EXPECT_EQ(Written(plain, 5, 1, 4, save),
            (std::vector<uint8_t>{0x08, 2, 16, 0, 5, 0, 1, 0, 4, 0, 0xFF, 0, 0, 0, 0, 0, 0x00, 0x01, 0x0F, 0x00}));

  TWorkbookGlobals globals;
  globals.StyleFormatCount = 21;
  TSaveData withStyles(0, nullptr, nullptr, &globals, 0);
  TRowRecord formatted(3, true, 10000, true, false, true, 2, false, true, false);
  formatted.Phonetic = true;
  // XF 3 + 21 style formats, thick top and phonetic flags; height capped at 8192.
  EXPECT_EQ(Written(formatted, 0, 0, 0, withStyles),
            (std::vector<uint8_t>{0x08, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0xE2, 0x01, 24, 0x50}));

  TRecordingStream s;
  EXPECT_THROW(plain.SaveToStream(s, save, 0), ESarvexException);
  TRowRecord tooMany(0);
  // The XF shares its 16-bit word with the flags and has 12 bits there, so 5000 cannot be written.
  tooMany.Set_XF(5000);
  EXPECT_THROW(tooMany.SaveToStream(s, save, 0, 0, 0), ESarvexException);
}

TEST(RowRecordTest, ReadingDropsTopHeightBitsAndMapsFormattedXF) {
  // The height word 0xC12C loses its top bits and gives 0x012C. In the last word, 0x7014, the low
  // 12 bits are XF 0x014 = 20 and the 7 above them sets thick top, thick bottom and phonetic.
  const std::vector<uint8_t> body = {3, 0, 0, 0, 2, 0, 0x2C, 0xC1, 0, 0, 0x34, 0x12, 0x80, 0x01, 0x14, 0x70};
  const TOffsetMap map;
  const auto row = TRowRecord::CreateFromBiff8(body, &map);
  EXPECT_EQ(row->Get_Height(), 0x012C);
  EXPECT_EQ(row->Reserved, 0x1234);
  EXPECT_TRUE(row->IsFormatted());
  EXPECT_EQ(row->Get_XF(), 5);
  EXPECT_TRUE(row->ThickTop);
  EXPECT_TRUE(row->ThickBottom);
  EXPECT_TRUE(row->Phonetic);

  std::vector<uint8_t> unformatted = body;
  // Clears the 0x80 bit that marks the row as formatted; the stored 20 is then ignored and the XF
  // is 0.
  unformatted[12] = 0;
  EXPECT_EQ(TRowRecord::CreateFromBiff8(unformatted, &map)->Get_XF(), 0);
  EXPECT_THROW(TRowRecord::CreateFromBiff8(std::vector<uint8_t>(15, 0), nullptr), ESarvexException);

  // The reserved word is written back as read.
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  TRecordingStream s;
  row->SaveRangeToStream(s, save, 10, 20, 3, 30, 40); // no used column in the range: first = limit
  EXPECT_EQ(s.Bytes[6], 20);
  EXPECT_EQ(s.Bytes[8], 20);
  EXPECT_EQ(s.Bytes[14], 0x34);
}

TEST(RowRecordTest, OutlineLevelsAndCollapse) {
  TRowRecord row(0);
  // The level has three bits, so 9 is not capped at 7 but wraps to 9 - 8 = 1.
  row.SetRowOutlineLevel(9);
  EXPECT_EQ(row.GetRowOutlineLevel(), 1);
  TRowRecord node = row, child = row;
  node.Collapse(2, 0, true);
  EXPECT_FALSE(node.IsHidden());
  EXPECT_TRUE(node.IsCollapsed());
  child.Collapse(2, 0, false);
  EXPECT_FALSE(child.IsHidden());
  EXPECT_FALSE(child.IsCollapsed());
  row.Collapse(1, 1, true);
  EXPECT_TRUE(row.IsHidden());
  EXPECT_TRUE(row.IsCollapsed());
  TRowRecord flat(0);
  // Differs from row only in its level 0: without an outline level, the same Collapse call changes
  // nothing.
  flat.Collapse(1, 1, true);
  EXPECT_EQ(flat.GetOptions(), 0x100);
  EXPECT_FALSE(flat.IsModified(0, false));
  EXPECT_TRUE(flat.IsModified(255, false));
  EXPECT_TRUE(row.IsModified(0, true));
}

TEST(RowRecordTest, PreservedXmlIsCopiedWithTheRow) {
  auto row = std::make_unique<TRowRecord>(0, false, 300, true, false, true, 2, false, true, false);
  row->AddFutureStorage(nullptr);
  EXPECT_EQ(row->FutureStorage(), nullptr);
  EXPECT_EQ(static_cast<TRowRecord&>(*row->MemberwiseClone()).FutureStorage(), nullptr);

  row->AddFutureStorage(std::make_unique<TFutureStorageRecord>(u"<x:extLst/>"));
  row->SetAutofitSettings({1.5, 2, 3, 4});
  row->SetKeepTogether(3);
  const auto clone = row->MemberwiseClone();
  const TRowRecord copy(*row);
  for (const TRowRecord* c : {static_cast<const TRowRecord*>(clone.get()), &copy}) {
    ASSERT_NE(c->FutureStorage(), nullptr);
    EXPECT_NE(c->FutureStorage(), row->FutureStorage());
    ASSERT_EQ(c->FutureStorage()->Count(), 1);
    EXPECT_EQ(c->FutureStorage()->Item(0).Xml(), u"<x:extLst/>");
    EXPECT_EQ(c->Get_Height(), 300);
    EXPECT_TRUE(c->IsHidden());
    EXPECT_EQ(c->GetRowOutlineLevel(), 2);
    EXPECT_TRUE(c->ThickTop);
    EXPECT_EQ(c->AutofitSettings().Adjustment, 1.5);
    EXPECT_EQ(c->AutofitSettings().MaxHeight, 4);
    EXPECT_EQ(c->KeepTogether(), 3);
  }
  // With the source row gone, the copy can still be read only if it owns its own storage.
  row.reset();
  EXPECT_EQ(copy.FutureStorage()->Item(0).Xml(), u"<x:extLst/>");
}
