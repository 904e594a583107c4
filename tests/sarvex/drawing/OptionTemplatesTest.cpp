// The tables of new pictures, ActiveX controls and OLE objects: their picture joins the blip
// store once, the entry counts each table, and the caller's image settings are stated only
// where they differ from a picture's defaults.
#include <gtest/gtest.h>

#include <vector>

#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/drawing/OptionTemplates.h"
#include "sarvex/styles/ImageCodec.h"

#include "EscherTestKit.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_OptionTemplatesTest {

using namespace sarvex;

namespace {

using Bytes = std::vector<uint8_t>;

// The word carries the property id plus its flags: 0x4104 is property 0x104 with 0x4000 marking a
// blip reference, so GetBlip is asked for plain 0x104.
Bytes Entry(int word, uint32_t value) { return test::OptEntry(word, value); }
Bytes Cat(std::initializer_list<Bytes> parts) { return test::CatBytes(parts); }

// Fills four bytes per pixel with the shade, so equal arguments give equal bytes and can share a
// store entry, while another side or shade makes a different picture.
Bytes Png(int64_t side, uint8_t shade) {
  TDecodedImage image{side, side, std::vector<uint8_t>(static_cast<size_t>(side * side * 4), shade)};
  return BuiltInImageCodec().EncodePng(image);
}

// Tests declare this before their tables, so it is destroyed after them: a table that goes away
// still has to lower the reference count in the store.
struct TGroup {
  TDrawingGroup Group{0x00EB, 0};
  TGroup() { Group.EnsureDwgGroup(); }
  TEscherDwgGroupCache* Cache() { return Group.DwgGroupCache.get(); }
  TEscherBStoreRecord& Store() { return *Group.Get_BStore(); }
};

} // namespace

TEST(OptionTemplatesTest, EqualPicturesShareOneEntryCountedByEachTable) {
  TGroup g;
  TImageProperties props;
  const Bytes red = Png(2, 0x20);
  // Another picture is stored between the two uses of red, so the second use has to be matched by
  // content and not just against the newest entry.
  auto a = TOptionTemplates::CreateFromDataImg(red, TXlsImgType::Png, props, u"", g.Cache(), nullptr, nullptr);
  auto other = TOptionTemplates::CreateFromDataImg(Png(3, 0x90), TXlsImgType::Png, props, u"", g.Cache(), nullptr,
                                                   nullptr);
  auto b = TOptionTemplates::CreateFromDataImg(red, TXlsImgType::Png, props, u"", g.Cache(), nullptr, nullptr);
  ASSERT_EQ(g.Store().Get_Count(), 2);
  TEscherBSERecord* shared = a->GetBlip(0x104);
  EXPECT_EQ(b->GetBlip(0x104), shared);
  EXPECT_NE(other->GetBlip(0x104), shared);
  EXPECT_EQ(shared->Get_References(), 2);

  // Written with the picture's place in the store as it stands, the template's flags kept.
  const uint32_t pos = static_cast<uint32_t>(g.Store().ContainedRecords->IndexOf(shared) + 1);
  // In the flag groups the high half says which bits are stated and the low half gives their
  // values: 0x00010000 states bit 0x0001 as false. The blip entry holds a position counted from 1,
  // hence the + 1 on IndexOf.
  EXPECT_EQ(a->GetBiff8Data(), Cat({Entry(0x4104, pos), Entry(0x1BF, 0x00010000), Entry(0x3BF, 0x00080000)}));
  EXPECT_EQ(b->GetBiff8Data(), a->GetBiff8Data());
  EXPECT_TRUE(a->Loaded());

  // The last table to go frees the picture.
  a.reset();
  EXPECT_EQ(shared->Get_References(), 1);
  // This drops the last reference, so the shared pointer must not be read from here on; the entry
  // that remains belongs to the other picture.
  b.reset();
  EXPECT_EQ(g.Store().Get_Count(), 1);
}

TEST(OptionTemplatesTest, ImageSettingsAreStatedOnlyWhereTheyLeaveThePictureDefaults) {
  TGroup g;
  TImageProperties plain;
  auto img = TOptionTemplates::CreateFromDataImg(Png(2, 1), TXlsImgType::Png, plain, u"", g.Cache(), nullptr, nullptr);
  // Locked aspect and relative size are what a picture reads without stating them.
  EXPECT_EQ(img->Get_Count(), 3);
  // Nothing is stated for this group, so the answer comes from the default that IsPicture selects.
  EXPECT_TRUE(img->GetBool(0x07F, uint16_t{0x0080}, img->IsPicture));
  EXPECT_TRUE(img->GetBool(0x33F, uint16_t{0x0010}, img->IsPicture));

  TImageProperties props;
  props.FileName = u"logo.png";
  props.TransparentColor = 0xFFFFFF;
  props.Brightness = 0x1000;
  props.Contrast = 0x20000;
  props.Gamma = 3;
  props.PreferRelativeSize = false;
  props.LockAspectRatio = false;
  props.Grayscale = true;
  props.BiLevel = true;
  // Two sides are non-zero and two are zero, which lets the checks below tell stated sides (0x100,
  // 0x102) from omitted ones (0x101, 0x103).
  props.Set_CropArea(TCropArea::Create(0x100, 0, 0x300, 0));
  auto set = TOptionTemplates::CreateFromDataImg(Png(2, 1), TXlsImgType::Png, props, u"Logo", g.Cache(), nullptr,
                                                 nullptr);
  EXPECT_EQ(set->GetString(0x105), u"logo.png");
  EXPECT_EQ(set->Get_ShapeName(), u"Logo");
  EXPECT_EQ(set->GetUInt(0x107, 0), 0xFFFFFFu);
  EXPECT_EQ(set->GetInt(0x109, 0), 0x1000);
  EXPECT_EQ(set->GetInt(0x108, 0), 0x20000);
  EXPECT_EQ(set->GetInt(0x10A, 0), 3);
  // Bit 0x0010 is stated in the high half and clear in the low half, which is an explicit false;
  // leaving the group out would read as true.
  EXPECT_EQ(set->GetUInt(0x33F, 0), 0x00100000u);
  EXPECT_EQ(set->GetUInt(0x07F, 0), 0x00800000u);
  // Both settings are on, so bits 0x0002 and 0x0004 appear in both halves.
  EXPECT_EQ(set->GetUInt(0x13F, 0), 0x00060006u);
  // Zero crop sides are not stated.
  EXPECT_EQ(set->GetInt(0x100, -1), 0x100);
  EXPECT_EQ(set->GetInt(0x102, -1), 0x300);
  EXPECT_FALSE(set->Has(0x101));
  EXPECT_FALSE(set->Has(0x103));
  EXPECT_FALSE(set->GetBool(0x07F, uint16_t{0x0080}, set->IsPicture));
}

TEST(OptionTemplatesTest, ControlAndOleTablesPointAtTheirPicture) {
  TGroup g;
  TImageProperties props;
  const Bytes png = Png(2, 7);
  auto activeX = TOptionTemplates::CreateFromDataActiveX(png, TXlsImgType::Png, props, u"", g.Cache(), nullptr, nullptr);
  // The entries are in ascending order of property id without the flag, and the position is 1
  // because the store holds a single picture.
  EXPECT_EQ(activeX->GetBiff8Data(), Cat({Entry(0x0BF, 0x00080008), Entry(0x4104, 1), Entry(0x10B, 1),
                                          Entry(0x181, 0x08000009), Entry(0x183, 0x08000009),
                                          Entry(0x1FF, 0x00080000)}));
  auto icon = TOptionTemplates::CreateFromDataOleObject(png, TXlsImgType::Png, props, u"", true, g.Cache(), nullptr,
                                                        nullptr);
  auto shown = TOptionTemplates::CreateFromDataOleObject(png, TXlsImgType::Png, props, u"", false, g.Cache(), nullptr,
                                                         nullptr);
  // The OLE tables differ from the ActiveX one in the two colour entries, the added 0x1C0 entry
  // and the low half of 0x1FF.
  const Bytes common = Cat({Entry(0x0BF, 0x00080008), Entry(0x4104, 1), Entry(0x10B, 1), Entry(0x181, 0x08000041),
                            Entry(0x183, 0x08000041), Entry(0x1C0, 0x08000040), Entry(0x1FF, 0x00080008)});
  EXPECT_EQ(icon->GetBiff8Data(), Cat({common, Entry(0x33F, 0x00100010)}));
  // Not shown as an icon: fBackground's group is still written, as 0.
  EXPECT_EQ(shown->GetBiff8Data(), Cat({common, Entry(0x33F, 0)}));
  EXPECT_EQ(g.Store().Get_Count(), 1);
  // One reference each for the control, the icon and the shown object.
  EXPECT_EQ(activeX->GetBlip(0x104)->Get_References(), 3);
}

TEST(OptionTemplatesTest, PicturesNeedABlipStore) {
  TImageProperties props;
  const Bytes png = Png(2, 7);
  EXPECT_THROW(TOptionTemplates::CreateFromDataImg(png, TXlsImgType::Png, props, u"", nullptr, nullptr, nullptr),
               ESarvexException);
  // A cache without a store must be refused just like a null cache.
  TEscherDwgGroupCache noStore;
  EXPECT_THROW(
      TOptionTemplates::CreateFromDataOleObject(png, TXlsImgType::Png, props, u"", true, &noStore, nullptr, nullptr),
      ESarvexException);
}

} // namespace file_OptionTemplatesTest
