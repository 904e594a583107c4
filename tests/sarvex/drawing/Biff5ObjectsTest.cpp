// Pictures of old-format sheets: the fixed OBJ layout (type, placement, anchor) and the IMDATA
// record (format, picture data over continuations, bitmaps kept when the codec cannot read them),
// fed as record bytes; nothing is read past a record and nothing is sized by a declared length.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/drawing/Biff5Objects.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/ImageProperties.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/SheetObjects.h"
#include "sarvex/workbook/Workbook.h"

using namespace sarvex;
using Bytes = std::vector<uint8_t>;

namespace {

void Put16(Bytes& b, int32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An OBJ body: 4 bytes, type, 2 bytes, flags, then col1, dx1, row1, dy1, col2, dx2, row2, dy2.
Bytes ObjBody(int32_t type, int32_t flags, std::vector<int32_t> anchor = {1, 0, 2, 0, 4, 0, 6, 0}) {
  Bytes b(4, 0);
  Put16(b, type);
  Put16(b, 0);
  Put16(b, flags);
  for (int32_t v : anchor) Put16(b, v);
  return b;
}

std::unique_ptr<RUrObj95> Obj(Bytes body) {
  std::unique_ptr<TContinueRecord> none;
  return std::make_unique<RUrObj95>(std::move(body), nullptr, none);
}

// An IMDATA with the pieces of data after its own body as continuation records.
std::unique_ptr<TImDataRecord> ImData(Bytes body, std::vector<Bytes> pieces = {},
                                      std::unique_ptr<RUrObj95> obj = nullptr) {
  std::unique_ptr<TContinueRecord> chain;
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    auto piece = std::make_unique<TContinueRecord>(0x003C, *it);
    if (chain) piece->AddContinue(std::move(chain));
    chain = std::move(piece);
  }
  return std::make_unique<TImDataRecord>(std::move(body), std::move(obj), chain);
}

Bytes Header(int32_t format, int32_t environment, uint32_t length) {
  Bytes b;
  Put16(b, format);
  Put16(b, environment);
  Put32(b, length);
  return b;
}

// A bitmap of 1 x 1 pixel, 24 bits, from its info header on.
Bytes Dib(int32_t compression = 0) {
  Bytes b;
  Put32(b, 40);
  Put32(b, 1);
  Put32(b, 1);
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, static_cast<uint32_t>(compression));
  Put32(b, 4);
  for (int i = 0; i < 4; ++i) Put32(b, 0);
  b.insert(b.end(), {0x10, 0x20, 0x30, 0});
  return b;
}

} // namespace

TEST(Biff5ObjTest, ObjectTypeAndPlacementFollowTheirTables) {
  const std::pair<int32_t, int32_t> types[] = {{0, 0}, {8, 8}, {9, 9}, {10, -1}, {11, 11}, {20, 20}, {21, -1}, {300, -1}};
  for (const auto& [stored, read] : types) EXPECT_EQ(Obj(ObjBody(stored, 0))->ObjType(), read) << stored;
  const std::pair<int32_t, TVevAnchorType> placements[] = {{0x06, TVevAnchorType::MoveAndResize},
                                                           {0x04, TVevAnchorType::MoveNoResize},
                                                           {0x02, TVevAnchorType::NoMoveNoResize},
                                                           {0x00, TVevAnchorType::NoMoveNoResize},
                                                           {0x106, TVevAnchorType::MoveAndResize}};
  for (const auto& [flags, type] : placements) EXPECT_EQ(Obj(ObjBody(8, flags))->Get_AnchorType(), type) << flags;
}

TEST(Biff5ObjTest, AnchorIsCheckedAndClampedAndAShortRecordIsNotReadPast) {
  const TClientAnchor anchor = Obj(ObjBody(8, 6, {1, 1100, 2, 40, 4, 512, 6, 300}))->Anchor();
  EXPECT_EQ(anchor.Col1, 1);
  EXPECT_EQ(anchor.Row1, 2);
  EXPECT_EQ(anchor.Get_Dx1(), 1024);
  EXPECT_EQ(anchor.Get_Dy1(), 40);
  EXPECT_EQ(anchor.Col2, 4);
  EXPECT_EQ(anchor.Row2, 6);
  EXPECT_EQ(anchor.Get_Dx2(), 512);
  EXPECT_EQ(anchor.Get_Dy2(), 255);
  // A column past the sheet.
  EXPECT_THROW(Obj(ObjBody(8, 6, {1, 0, 2, 0, 40000, 0, 6, 0}))->Anchor(), ESarvexException);
  // 25 bytes: the type reads, the anchor does not; 3 bytes: nothing reads.
  Bytes cut = ObjBody(8, 6);
  cut.pop_back();
  EXPECT_EQ(Obj(cut)->ObjType(), 8);
  EXPECT_THROW(Obj(cut)->Anchor(), ERangeError);
  EXPECT_THROW(Obj(Bytes{1, 2, 3})->ObjType(), ERangeError);
}

TEST(Biff5ImDataTest, FormatAndEnvironmentGiveTheType) {
  struct TCase {
    int32_t Format, Environment;
    TXlsImgType Type;
  };
  const TCase cases[] = {{2, 1, TXlsImgType::Wmf},
                         {2, 2, TXlsImgType::Unknown},
                         {9, 1, TXlsImgType::Png},
                         {9, 2, TXlsImgType::Png},
                         {14, 1, TXlsImgType::Unknown}};
  for (const TCase& c : cases) EXPECT_EQ(ImData(Header(c.Format, c.Environment, 0))->ImgType(), c.Type) << c.Format;
  EXPECT_EQ(ImData(Bytes{9})->ImgType(), TXlsImgType::Unknown);
}

TEST(Biff5ImDataTest, PictureDataJoinTheContinuationsAndIgnoreTheDeclaredLength) {
  // A bitmap over the record and two continuations, declaring 70,000 bytes (and then 1 GB).
  Bytes body = Header(9, 1, 70000);
  body.insert(body.end(), {1, 2, 3});
  const Bytes bitmap = ImData(body, {{4, 5}, {6}})->GetDataStream(true);
  const Bytes expected = {'B', 'M', 0x7E, 0x11, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(bitmap, expected); // 70,000 + 14 = 0x1117E
  Bytes huge = Header(9, 1, 0x40000000);
  huge.push_back(7);
  EXPECT_EQ(ImData(huge)->GetDataStream(true).size(), 15u);

  // A metafile leaves out the first 16 bytes of the record and adds no placeable header.
  Bytes wmf = Header(2, 1, 12);
  wmf.insert(wmf.end(), {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0x01, 0x00, 0x09, 0x00});
  const auto metafile = ImData(wmf, {{0x03, 0x00}});
  EXPECT_EQ(metafile->GetDataStream(false), (Bytes{0x01, 0x00, 0x09, 0x00, 0x03, 0x00}));
  TXlsImgType type = TXlsImgType::Unknown;
  EXPECT_EQ(metafile->ImgData(type), (Bytes{0x01, 0x00, 0x09, 0x00, 0x03, 0x00}));
  EXPECT_EQ(type, TXlsImgType::Wmf);

  // Data ending at the start of the picture, or an empty continuation.
  EXPECT_THROW(ImData(Header(9, 1, 0))->GetDataStream(true), ERangeError);
  EXPECT_THROW(ImData(wmf, std::vector<Bytes>{Bytes{}})->GetDataStream(false), ERangeError);
}

TEST(Biff5ImDataTest, BitmapsBecomePngOrStayBitmapsWhenTheCodecCannotReadThem) {
  Bytes good = Header(9, 1, static_cast<uint32_t>(Dib().size()));
  const Bytes dib = Dib();
  good.insert(good.end(), dib.begin(), dib.begin() + 20);
  TXlsImgType type = TXlsImgType::Unknown;
  const Bytes png = ImData(good, {Bytes(dib.begin() + 20, dib.end())})->ImgData(type);
  EXPECT_EQ(type, TXlsImgType::Png);
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');

  // Compressed pixels the codec does not read: kept as the bitmap behind a file header.
  Bytes odd = Header(9, 1, static_cast<uint32_t>(Dib(5).size()));
  const Bytes oddDib = Dib(5);
  odd.insert(odd.end(), oddDib.begin(), oddDib.end());
  const Bytes bmp = ImData(odd)->ImgData(type);
  EXPECT_EQ(type, TXlsImgType::Bmp);
  ASSERT_EQ(bmp.size(), 14 + oddDib.size());
  EXPECT_EQ(Bytes(bmp.begin(), bmp.begin() + 2), (Bytes{'B', 'M'}));
  EXPECT_EQ(Bytes(bmp.begin() + 14, bmp.end()), oddDib);
}

TEST(Biff5ImDataTest, PictureTakesTheObjectAnchorAndALockedAspectRatio) {
  auto record = ImData(Header(9, 1, 0), {}, Obj(ObjBody(8, 6)));
  const auto props = record->GetImgProps();
  EXPECT_EQ(props->Anchor.Row1, 2);
  EXPECT_EQ(props->Anchor.Col2, 4);
  EXPECT_TRUE(props->DefaultsToLockedAspectRatio);
  EXPECT_EQ(record->PictureObj()->ObjType(), 8);
}

TEST(Biff5ImDataTest, TheSheetStepAddsAUsablePictureAndTracesTheRest) {
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  xls.NewFile(1);
  ISheetObjects& objects = *xls.GetWorkbook().Sheets->Get_Item(0)->EnsureDrawing(false).Objects();
  struct TCollect : ISarvexTraceListener {
    std::vector<std::u16string> Messages;
    void OnError(const TSarvexErrorInfo& e) override { Messages.push_back(e.Message()); }
  } listener;
  TSarvexTrace::TListenerScope scope(listener);
  const auto obj = [&xls] {
    std::unique_ptr<TContinueRecord> none;
    return std::make_unique<RUrObj95>(ObjBody(8, 6), &xls, none);
  };
  Bytes bitmap = Header(9, 1, static_cast<uint32_t>(Dib().size()));
  const Bytes dib = Dib();
  bitmap.insert(bitmap.end(), dib.begin(), dib.end());
  AddBiff5Picture(objects, *ImData(bitmap, {}, obj()), u"Old");
  EXPECT_EQ(objects.ImageCount(), 1);
  EXPECT_TRUE(listener.Messages.empty());

  // Another format, no picture object before it, or a metafile the adder cannot read: nothing
  // added, the sheet (and anchor) named.
  Bytes other = Header(7, 1, 4);
  other.insert(other.end(), {1, 2, 3, 4});
  AddBiff5Picture(objects, *ImData(other, {}, obj()), u"Old");
  AddBiff5Picture(objects, *ImData(bitmap), u"Old");
  Bytes wmf = Header(2, 1, 12);
  wmf.insert(wmf.end(), {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0x01, 0x00, 0x09, 0x00});
  AddBiff5Picture(objects, *ImData(wmf, {}, obj()), u"Old");
  EXPECT_EQ(objects.ImageCount(), 1);
  ASSERT_EQ(listener.Messages.size(), 3u);
  EXPECT_NE(listener.Messages[0].find(u"\"Old\" at row 3, column 2"), std::u16string::npos);
  EXPECT_NE(listener.Messages[1].find(u"\"Old\""), std::u16string::npos);
  EXPECT_NE(listener.Messages[2].find(u"at row 3, column 2 was left out: its picture data cannot be read"),
            std::u16string::npos);
}
