/*
 * Checks which records a page setup writes, in what order and with what values, then does the same
 * for custom views, which carry a page setup of their own. Output is split into pairs of record id
 * and body length, and single fields are read at fixed offsets. Every save made through the helper
 * also compares the bytes written with TotalSize. Clones are changed to show that they share no
 * records with their source.
 */
#include "sarvex/records/PageSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RecordingStream.h"
#include "sarvex/records/CustomView.h"
#include "sarvex/records/SaveData.h"
#include "WrittenRecord.h"

using namespace sarvex;
using sarvex::test::TRecordingStream;

using sarvex::test::Records;

namespace {

uint16_t PageSetupU16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

std::vector<uint8_t> Save(const TPageSetup& p, const TViewId& view = {}) {
  TRecordingStream s;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  p.SaveToStream(s, save, view);
  EXPECT_EQ(static_cast<int>(s.Bytes.size()), p.TotalSize());
  return s.Bytes;
}

TEST(PageSetupTest, NewPageSetupWrites58Bytes) {
  TPageSetup p;
  const auto b = Save(p);
  EXPECT_EQ(b.size(), 58u);
  // The five headers take 20 bytes and the bodies 2 + 2 + 34, which gives 58.
  EXPECT_EQ(Records(b), (std::vector<std::pair<int, int>>{{0x14, 0}, {0x15, 0}, {0x83, 2}, {0x84, 2}, {0xA1, 34}}));

  // A header of 256 characters is too long, and asking for the size is enough to raise the error;
  // no save is needed.
  p.HeaderAndFooter.Set_DefaultHeader(std::u16string(256, u'h'));
  try {
    (void)p.TotalSize();
    FAIL();
  } catch (const ESarvexXlsAdapterException& e) {
    EXPECT_EQ(static_cast<int>(e.ErrorCode()), 62);
  }
}

TEST(PageSetupTest, MarginsPrintSizeAndHeaderFooterFlags) {
  TPageSetup p;
  // A margin of 0 is written, a negative one is left out, and 60 is brought down to 49, so two
  // margin records appear instead of three.
  p.LeftMargin = 0;
  p.RightMargin = -0.5;
  p.TopMargin = 60;
  p.EnsureRequiredRecords(true);
  auto b = Save(p);
  EXPECT_EQ(Records(b), (std::vector<std::pair<int, int>>{
                            {0x14, 0}, {0x15, 0}, {0x83, 2}, {0x84, 2}, {0x26, 8}, {0x28, 8}, {0xA1, 34}, {0x33, 2}}));
  double top;
  // Skips the first four records (20 bytes), the first margin record (12) and the header of the
  // second (4).
  std::memcpy(&top, b.data() + 20 + 12 + 4, 8);
  EXPECT_EQ(top, 49.0);
  EXPECT_EQ(PageSetupU16(b, b.size() - 2), 3);

  TPageSetup worksheet;
  worksheet.EnsureRequiredRecords(false);
  EXPECT_EQ(worksheet.PrintSize, -1);

  TViewId view{};
  view[0] = 0x42;
  TPageSetup first;
  first.HeaderAndFooter.DiffFirstPage = true;
  b = Save(first, view);
  ASSERT_EQ(Records(b).back().first, 0x089C);
  // The 0x089C record follows the 58 default bytes. In its body the view id starts at 12 and the
  // flags at 28.
  const size_t hf = 58;
  EXPECT_EQ(b[hf + 4 + 12], 0x42);
  // DiffFirstPage gives 0x0002 and ScaleWithDoc, on by default, gives 0x0004. Turning scaling off
  // below leaves 0, and that departure from the default is enough to have the record written.
  EXPECT_EQ(PageSetupU16(b, hf + 4 + 28), 0x0006);

  TPageSetup unscaled;
  unscaled.HeaderAndFooter.ScaleWithDoc = false;
  b = Save(unscaled);
  ASSERT_EQ(Records(b).back().first, 0x089C);
  EXPECT_EQ(PageSetupU16(b, hf + 4 + 28), 0);
}

TEST(PageSetupTest, ClonesOwnTheirRecords) {
  TPageSetup p;
  p.Pls = std::make_unique<TPlsRecord>(0x004D, std::vector<uint8_t>{1, 2});
  auto c = p.Clone(nullptr);
  c->Setup->Set_Scale(50);
  c->Pls->Data[0] = 9;
  EXPECT_NE(p.Setup->Get_Scale(), 50);
  EXPECT_EQ(p.Pls->Data[0], 1);
}

// The first body byte becomes the first byte of the view id, which is what Find is given below.
std::unique_ptr<TUserSViewBeginRecord> ViewBegin(uint8_t tag) {
  std::vector<uint8_t> body(64, 0);
  body[0] = tag;
  return std::make_unique<TUserSViewBeginRecord>(0x01AA, body);
}

TEST(PageSetupTest, CustomViews) {
  TCustomViewList views;
  TCustomView* v = views.Add(ViewBegin(7));
  v->Selection->Select(3, {TXlsCellRange(0, 0, 0, 0)}, -1, -1, 0);
  v->HPageBreaks.AddBreak(4, false);
  TRecordingStream s;
  TSaveData save(0, nullptr, nullptr, nullptr, 0);
  views.SaveToStream(s, save, nullptr);
  EXPECT_EQ(static_cast<int64_t>(s.Bytes.size()), views.TotalSize(nullptr));
  const auto records = Records(s.Bytes);
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records[0].first, 0x01AA);
  EXPECT_EQ(records[1].first, 0x001B);
  EXPECT_EQ(records[2].first, 0x0014);
  EXPECT_EQ(records.back(), std::make_pair(0x01AB, 2));

  // A second view with the same id is kept beside the first, and Find returns the later one.
  TCustomView* second = views.Add(ViewBegin(7));
  EXPECT_EQ(views.Views.size(), 2u);
  TCustomView* found = nullptr;
  TViewId id{};
  id[0] = 7;
  ASSERT_TRUE(views.Find(id, found));
  EXPECT_EQ(found, second);

  auto copy = views.Clone(nullptr);
  copy->Views[0]->PageSetup->LeftMargin = 2;
  // -1 is the margin's unset value, still in place after the clone was changed.
  EXPECT_EQ(views.Views[0]->PageSetup->LeftMargin, -1);
  ASSERT_TRUE(copy->Find(id, found));
  // The clone's lookup must lead to its own view, not back into the source list.
  EXPECT_EQ(found, copy->Views[1].get());
}

} // namespace
