/*
 * Pins down, without opening a file, that the dispatcher keeps a separate last record id for each
 * sheet being read and that XF extensions count only beside an XFCRC record with the same count
 * and checksum.
 */
#include "sarvex/xls/RecordDispatcher.h"

#include <gtest/gtest.h>

#include "sarvex/records/BOFRecord.h"
#include "sarvex/records/XFCRCRecord.h"
#include "sarvex/xls/XlsRecordLoader.h"

using namespace sarvex;

namespace {

// Stands in for the loader reference the dispatcher's constructor demands; the sheet test only
// sets ids and pushes and pops sheets, so stubs that return null are enough.
class TNoLoader : public TBaseRecordLoader {
public:
  int32_t Get_GridSize() const override { return 1; }
  void LoadUnsupportedRecord() override {}
  void ReadHeader() override {}
  std::unique_ptr<TxBaseRecord> LoadxBaseRecord() override { return nullptr; }
  std::unique_ptr<TBOFRecord> LoadBOFRecord() override { return nullptr; }
  std::unique_ptr<TBaseRecord> LoadChartRecord(TRCX*) override { return nullptr; }
  std::unique_ptr<TBaseRecord> LoadDrawingRecord() override { return nullptr; }
  TEncryptionData* Encryption() override { return nullptr; }
};

} // namespace

TEST(RecordDispatcher, SheetReadInsideAnotherGetsItsOwnStateAndGivesItBack) {
  TNoLoader loader;
  RecordDispatcher dispatcher(nullptr, loader);
  // Invented addresses, used here only to be stored and compared; nothing may dereference them.
  auto* outer = reinterpret_cast<TSheet*>(0x10);
  auto* inner = reinterpret_cast<TSheet*>(0x20);
  dispatcher.SetLastId(0x0042);
  dispatcher.PushCurrentSheet(outer);
  EXPECT_EQ(dispatcher.CurrentSheet(), outer);
  EXPECT_EQ(dispatcher.LastId(), 0);
  dispatcher.SetLastId(0x0203);
  dispatcher.PushCurrentSheet(inner);
  dispatcher.SetLastId(0x1002);
  dispatcher.PopCurrentSheet();
  EXPECT_EQ(dispatcher.CurrentSheet(), outer);
  EXPECT_EQ(dispatcher.LastId(), 0x0203);
  // Id 0x0042 was set before the first push, so unwinding to no sheet brings it back; one more pop
  // has nothing to restore and throws.
  dispatcher.PopCurrentSheet();
  EXPECT_EQ(dispatcher.CurrentSheet(), nullptr);
  EXPECT_EQ(dispatcher.LastId(), 0x0042);
  EXPECT_THROW(dispatcher.PopCurrentSheet(), ESarvexXlsAdapterException);
}

TEST(RecordDispatcher, XFExtensionsApplyOnlyWhenTheXFCRCRecordMatches) {
  TWorkbookLoader wl;
  EXPECT_FALSE(wl.XFExtApplies(-1, 0)); // no XFCRC, no XFEXT
  wl.TakeXFCRC(TXFCRCRecord(0xABCD1234u, 62));
  EXPECT_FALSE(wl.XFExtApplies(62, 0xABCD1234u)); // no XFEXT records
  std::vector<uint8_t> body(20, 0);
  wl.XFExt.Add(std::make_unique<TXFExtRecord>(body));
  EXPECT_TRUE(wl.XFExtApplies(62, 0xABCD1234u));
  EXPECT_FALSE(wl.XFExtApplies(61, 0xABCD1234u));
  EXPECT_FALSE(wl.XFExtApplies(62, 0xABCD1235u));
}
