// Shape option tables as fills: colour values (RGB, palette, system indexes and their
// functions), fills and gradients written as options and read back, picture references, and the
// gradients of a sample file's comments.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "MissingRequirement.h"
#include "TestPaths.h"
#include "sarvex/api/XlsFile.h"
#include "sarvex/core/SarvexException.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/DrawingGroup.h"
#include "sarvex/drawing/EscherBlip.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/ShapeOptions.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetInfo.h"
#include "sarvex/workbook/WorkbookGlobals.h"
#include "sarvex/workbook/SheetList.h"
#include "sarvex/workbook/Workbook.h"
#include "sarvex/styles/ImageCodec.h"

using namespace sarvex;
namespace fs = std::filesystem;

namespace {

// The drawing support is set before NewFile runs, the same order in which the sample tests set it
// before Open. The caller owns the result, so a test can change the palette of one workbook and
// keep a second one to compare with.
std::unique_ptr<TXlsFile> NewWorkbook() {
  auto xls = std::make_unique<TXlsFile>();
  xls->Drawings = &BuiltInDrawings();
  xls->NewFile(1);
  return xls;
}

TDrawingColor Rgb(uint8_t r, uint8_t g, uint8_t b) { return TDrawingColor::FromRgb(r, g, b); }

// The mask drops the top byte with the alpha, which leaves 0xRRGGBB. That is the reverse byte
// order of the colours stored in options, where red is the lowest byte.
uint32_t Value(TUIColor c) { return c.ToArgb() & 0xFFFFFF; }

// Four pixels of four bytes make the 16 bytes, each set to the shade. Equal shades therefore give
// equal pictures, which the tests use to provoke sharing, and different shades give distinct ones.
std::vector<uint8_t> Png(uint8_t shade) {
  TDecodedImage image{2, 2, std::vector<uint8_t>(16, shade)};
  return BuiltInImageCodec().EncodePng(image);
}

// A fill of another style gives an empty list, so a caller has to assert the size before it
// indexes the stops. The fill pointer itself must not be null.
std::vector<TDrawingGradientStop> StopsOf(const IShapeFillPtr& fill) {
  const auto* gradient = dynamic_cast<const TGradientFill*>(fill->Get_FillStyle().get());
  return gradient ? gradient->Get_GradientStops() : std::vector<TDrawingGradientStop>();
}

// Every option table below a record.
void CollectOptions(const TEscherRecord* record, std::vector<const TEscherOPTRecord*>& out) {
  // The walk is depth first, a record before its children. The collected pointers are borrowed
  // from the record tree and are valid only as long as the drawing that owns it. A null record
  // fails both casts and adds nothing.
  if (const auto* opt = dynamic_cast<const TEscherOPTRecord*>(record)) out.push_back(opt);
  if (const auto* container = dynamic_cast<const TEscherContainerRecord*>(record))
    for (int32_t i = 0; i < container->ContainedRecords->Get_Count(); ++i)
      CollectOptions(container->ContainedRecords->Get_Item(i), out);
}

} // namespace

TEST(EscherOptionColorTest, DecodesRgbPaletteAndSystemIndexValues) {
  const auto xls = NewWorkbook();
  TExcelFile* workbook = xls.get();
  TEscherOPTRecord opt(nullptr, nullptr, nullptr);
  // The cases below whose low byte is 0xF0 refer back to this colour, so their expected values all
  // start from 100.
  opt.SetUIntProperty(0x181, 0x00646464); // fillColor (100, 100, 100)
  struct Case {
    uint32_t Value;
    TDrawingColor Expected;
  };
  // In the 0x10 values, the low byte names the colour, the next byte the function and the third
  // its amount. For 0x104001F0 the amount 0x40 is about a quarter of full scale, so 100 darkens to
  // 25; lightening shrinks the distance to white from 155 to 38, and 255 - 38 is 217. The
  // threshold 101 lies above 100, hence black, and flipping the top bit gives 100 + 128 = 228.
  // Palette index 9 is entry 2, as entries are 1-based and start at index 8.
  const Case cases[] = {
      {0x000000FF, Rgb(255, 0, 0)},
      {0xFF0000FF, Rgb(255, 0, 0)}, // 0xFF in byte 3 is no flags
      {0x08000002, TDrawingColor::FromPreset(TPresetColor::red)},
      {0x08000009, TDrawingColor(xls->GetColorPalette(2))},
      {0x08000040, TDrawingColor::SysColorFromBiff8(0x40)},
      {0x08000051, TDrawingColor::FromPreset(TPresetColor::white)},
      {0x100000F0, Rgb(100, 100, 100)},
      {0x104002F0, Rgb(217, 217, 217)}, // lighten by 0x40
      {0x104001F0, Rgb(25, 25, 25)},    // darken by 0x40
      {0x100A03F0, Rgb(110, 110, 110)}, // add 10
      {0x100A04F0, Rgb(90, 90, 90)},    // subtract 10
      {0x106506F0, Rgb(0, 0, 0)},       // threshold 101
      {0x100020F0, Rgb(155, 155, 155)}, // inverted
      {0x100040F0, Rgb(228, 228, 228)}, // top bit flipped
      {0x100080AA, Rgb(128, 128, 128)}, // unknown index, grey default
      {0x10000001, TDrawingColor::FromSystem(TSystemColor::windowText)},
  };
  for (const Case& c : cases) {
    // A new colour for each case keeps the result of the previous one from passing as the result
    // of this one.
    TDrawingColor color;
    // This overload takes the colour value itself, followed by the workbook whose palette it may
    // need. The longer overload used in the next test takes an option id and a default instead.
    EXPECT_TRUE(opt.ColorFromLong(c.Value, workbook, color, 0, true, 1.0)) << std::hex << c.Value;
    EXPECT_EQ(color, c.Expected) << std::hex << c.Value;
  }
  // An unknown index without the grey bit is transparent; so is a palette index past the
  // palette when asked for black.
  TDrawingColor color;
  EXPECT_FALSE(opt.ColorFromLong(0x100000AA, workbook, color, 0, true, 1.0));
  // The fifth argument chooses what stands in for index 0x51. With true, as in the table above,
  // the same value gives white; with false it gives black, and the call still returns true.
  EXPECT_TRUE(opt.ColorFromLong(0x08000051, workbook, color, 0, false, 1.0));
  EXPECT_EQ(color, Rgb(0, 0, 0));
  // An opacity below 1 becomes an alpha transform.
  ASSERT_TRUE(opt.ColorFromLong(0x000000FF, workbook, color, 0, true, 0.5));
  // The size is asserted first because the next line indexes the list.
  ASSERT_EQ(color.GetColorTransform().size(), 1u);
  EXPECT_EQ(color.GetColorTransform()[0].TransformType, TColorTransformType::alpha);
}

// Colour values can point at other options, so a file may contain a loop. Here 0x181 asks for
// 0x183 and 0x183 asks for 0x181 again; the lookup has to end with false and a transparent colour
// instead of recursing without limit.
TEST(EscherOptionColorTest, OptionsReferringToEachOtherEndTransparent) {
  TEscherOPTRecord opt(nullptr, nullptr, nullptr);
  opt.SetUIntProperty(0x181, 0x100000F5); // fillColor: the back colour
  opt.SetUIntProperty(0x183, 0x100000F0); // fillBackColor: the fill colour
  TDrawingColor color;
  // The first argument is an option id here and the second the value to use if that option is
  // absent. The workbook may be null because no palette entry is involved.
  EXPECT_FALSE(opt.ColorFromLong(0x181, 0, color, 0, true, nullptr, 1.0));
  EXPECT_EQ(color, TDrawingColor::Transparent());
  // 0xF1 is the line colour only for a shape with a line.
  opt.SetUIntProperty(0x181, 0x000000FF);
  // A line colour alone is not enough. Until the line bit is set, 0xF1 falls back to the fill
  // colour, so the first lookup gives red although green is stored here.
  opt.SetUIntProperty(0x1C0, 0x0000FF00);
  ASSERT_TRUE(opt.ColorFromLong(0x100000F1, nullptr, color, 0, true, 1.0));
  EXPECT_EQ(color, Rgb(255, 0, 0));
  // Boolean options hold a value bit and, 16 bits higher, a bit that says the value is set. Bit 3
  // with bit 19 therefore means that the shape explicitly has a line.
  opt.SetUIntProperty(0x1FF, 0x00080008);
  ASSERT_TRUE(opt.ColorFromLong(0x100000F1, nullptr, color, 0, true, 1.0));
  EXPECT_EQ(color, Rgb(0, 255, 0));
}

// One table is written several times below, so each SetFillColor must also replace what the fill
// before it left behind. The linear gradient has a table of its own because the test checks that
// some options are absent.
TEST(EscherOptionFillTest, WritesGradientsAsOptions) {
  const auto xls = NewWorkbook();
  const TDrawingColor red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255), green = Rgb(0, 255, 0);
  {
    TEscherOPTRecord opt(nullptr, nullptr, nullptr);
    const auto fill = TShapeFill_Create(
        true, TGradientFill_Create(Nullable<TDrawingRelativeRect>(), true, TFlipMode::NoFlip,
                                   {TDrawingGradientStop::Create(red, 0), TDrawingGradientStop::Create(blue, 1)},
                                   TDrawingLinearGradient::Create(0, false)));
    opt.SetFillColor(xls.get(), fill, true, TSystemColor::window);
    // A linear gradient is stored as type 7 with its ends exchanged: the first stop, red, goes to
    // the back colour 0x183 and the last, blue, to the fill colour 0x181. Red is the lowest byte,
    // so red reads 0x0000FF and blue 0xFF0000.
    EXPECT_EQ(opt.GetUInt(0x180, 0), 7u);
    EXPECT_EQ(opt.GetUInt(0x183, 0), 0x0000FFu);
    EXPECT_EQ(opt.GetUInt(0x181, 0), 0xFF0000u);
    // Angle 0 of the fill is stored as 90 degrees in 16.16 fixed point: 90 is 0x5A, and in the
    // upper half it gives 0x005A0000.
    EXPECT_EQ(opt.GetUInt(0x18B, 0), 0x005A0000u);
    // Two stops at 0 and 1 fit into the two colour options, so no blend array is needed.
    EXPECT_FALSE(opt.Has(0x197));
    EXPECT_FALSE(opt.Has(0x1BF)); // filled is the default
    // The table also keeps the fill it was given, beside the options derived from it.
    EXPECT_EQ(opt.GetRawShapeFill(), fill);
  }
  TEscherOPTRecord opt(nullptr, nullptr, nullptr);
  opt.SetFillColor(xls.get(),
                   TShapeFill_Create(true, TGradientFill_Create(Nullable<TDrawingRelativeRect>(), true,
                                                                TFlipMode::NoFlip,
                                                                {TDrawingGradientStop::Create(red, 0),
                                                                 TDrawingGradientStop::Create(green, 0.5),
                                                                 TDrawingGradientStop::Create(blue, 1)},
                                                                TDrawingPathGradient::Create(
                                                                    Nullable<TDrawingRelativeRect>(),
                                                                    TPathShadeType::Rect))),
                   true, TSystemColor::window);
  // The rectangular path gradient is type 5 and keeps its ends in order, unlike the linear one
  // above: the first stop is the fill colour and the last the back colour.
  EXPECT_EQ(opt.GetUInt(0x180, 0), 5u);
  EXPECT_EQ(opt.GetUInt(0x181, 0), 0x0000FFu);
  EXPECT_EQ(opt.GetUInt(0x183, 0), 0xFF0000u);
  const std::vector<uint8_t> blend = opt.GetByteArrayProp(0x197);
  // Three stops need the array: a header of 6 bytes and 3 entries of 8 bytes make 30. The header
  // holds three 16-bit numbers, the entry count twice and the entry size. The middle stop starts
  // at 6 + 8 = 14 with its colour, and its position follows at 18.
  ASSERT_EQ(blend.size(), 30u);
  EXPECT_EQ(std::vector<uint8_t>(blend.begin(), blend.begin() + 6), (std::vector<uint8_t>{3, 0, 3, 0, 8, 0}));
  EXPECT_EQ(BitOps::GetCardinal(blend, 14), 0x00FF00);
  EXPECT_EQ(BitOps::GetCardinal(blend, 18), 0x8000); // 0.5 as 16.16
  // A system colour without an XLS index takes the fallback's; a solid fill's alpha is its
  // opacity; no fill clears the filled bit.
  opt.SetFillColor(xls.get(),
                   TShapeFill_Create(true, TSolidFill_Create(TDrawingColor::FromSystem(TSystemColor::menuBar))),
                   true, TSystemColor::window);
  // The low byte 0x41 is the index of the fallback colour window, and 0x08 in the top byte marks
  // the value as an index and not as RGB.
  EXPECT_EQ(opt.GetUInt(0x181, 0), 0x08000041u);
  const TColorTransform alpha[] = {TColorTransform::Create(TColorTransformType::alpha, 0.25)};
  opt.SetFillColor(xls.get(), TShapeFill_Create(true, TSolidFill_Create(red.AddTransform(alpha))), true,
                   TSystemColor::window);
  // Opacity is 16.16 fixed point, so 0.25 * 65536 = 16384, which is 0x4000.
  EXPECT_EQ(opt.GetUInt(0x182, 0), 0x4000u);
  opt.SetFillColor(xls.get(), TShapeFill_Create(false, TNoFill_Create()), true, TSystemColor::window);
  // Bit 20 says the filled bit is set explicitly and bit 4, the value, is clear. Without bit 20
  // the default would apply, and the default is filled. HasFill therefore answers false even
  // though true is passed to it.
  EXPECT_EQ(opt.GetUInt(0x1BF, 0), 0x00100000u);
  EXPECT_FALSE(opt.HasFill(true));
}

// A focus moves the back colour along the gradient. With 0 it sits at the end, where the fill
// colour follows at the same position 1; with 100 the gradient runs once from back colour to fill
// colour; with -50 the back colour lies in the middle and the fill colour at both ends.
TEST(EscherOptionFillTest, ReadsGradientsWithFocusAndSwappedColors) {
  const TDrawingColor red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255);
  TEscherOPTRecord opt(nullptr, nullptr, nullptr);
  opt.SetUIntProperty(0x180, 7);
  opt.SetUIntProperty(0x181, 0x0000FF);   // red
  opt.SetUIntProperty(0x183, 0xFF0000);   // blue
  struct Case {
    int32_t Focus;
    int32_t Angle;
    std::vector<std::pair<double, TDrawingColor>> Stops;
  };
  const Case cases[] = {
      {0, 0, {{0, red}, {1, blue}, {1, red}}},
      {100, 0, {{0, blue}, {1, red}}},
      {-50, 0, {{0, red}, {0.5, blue}, {1, red}}},
  };
  for (const Case& c : cases) {
    // The same table serves each case, so the focus and the angle are both overwritten every time.
    // The focus is a plain percentage, whereas the angle is shifted into the upper half for 16.16.
    opt.SetIntProperty(0x18C, c.Focus);
    opt.SetIntProperty(0x18B, c.Angle << 16);
    const auto stops = StopsOf(opt.GetFillColor(nullptr, true));
    // The case's list is indexed with the positions of the stops that were read, so both sizes
    // must agree before the loop starts.
    ASSERT_EQ(stops.size(), c.Stops.size()) << c.Focus;
    for (size_t i = 0; i < stops.size(); ++i) {
      EXPECT_DOUBLE_EQ(stops[i].Get_Position(), c.Stops[i].first) << c.Focus << " " << i;
      EXPECT_EQ(stops[i].Get_Color(), c.Stops[i].second) << c.Focus << " " << i;
    }
  }
  // The blend array is read reversed, then framed by the two colours where it leaves a gap.
  const std::vector<uint8_t> blend = {2, 0, 2, 0, 8, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 1, 0};
  // The array holds red at 0 and blue at 0x10000, which is 1.0. Reversal turns each position p
  // into 1 - p, so blue comes first at 0 and red last at 1. Both ends are then covered, and no
  // framing stop is added to the two.
  const auto stops = opt.GetBlending(nullptr, blend, red, blue, false, 0, 1, 1);
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[0].Get_Color(), blue);
  EXPECT_DOUBLE_EQ(stops[0].Get_Position(), 0);
  EXPECT_EQ(stops[1].Get_Color(), red);
  EXPECT_DOUBLE_EQ(stops[1].Get_Position(), 1);
  // A blend array shorter than its header says reads only what is there.
  EXPECT_EQ(opt.GetBlending(nullptr, std::vector<uint8_t>{9, 0, 9, 0, 8, 0, 1}, red, blue, false, 0, 1, 1).size(), 2u);
}

TEST(EscherOptionFillTest, PatternsPicturesAndMissingPictures) {
  TEscherOPTRecord opt(nullptr, nullptr, nullptr);
  // Type 1 is a pattern, but no picture is referenced. The fill still reads as a pattern, with a
  // white foreground by default.
  opt.SetUIntProperty(0x180, 1);
  const IShapeFillPtr patternFill = opt.GetFillColor(nullptr, true);
  // The local copy of the style pointer keeps the style alive for the raw pointer that is cast
  // from it.
  const auto patternStyle = patternFill->Get_FillStyle();
  const auto pattern = dynamic_cast<const TPatternFill*>(patternStyle.get());
  ASSERT_NE(pattern, nullptr);
  EXPECT_EQ(pattern->Get_FgColor(), Rgb(255, 255, 255));
  // Type 2 needs a picture. Without one the reader returns a fill object that says it has no fill,
  // not a null pointer, so callers can still ask for its style.
  opt.SetUIntProperty(0x180, 2);
  const IShapeFillPtr none = opt.GetFillColor(nullptr, true);
  EXPECT_FALSE(none->Get_HasFill());
  EXPECT_EQ(none->Get_FillStyle()->Get_FillStyleType(), TFillStyleType::NoFill);
  // The filled bit is written only when it changes.
  TEscherOPTRecord bits(nullptr, nullptr, nullptr);
  // Option 447 is 0x1BF, and bit 4 in it is the filled bit. It already reads as true by default,
  // so nothing is stored.
  bits.SetBoolFillProp(true, 447, 4);
  EXPECT_FALSE(bits.Has(447));
  bits.SetBoolFillProp(false, 447, 4);
  EXPECT_EQ(bits.GetUInt(447, 0), 0x00100000u);
  bits.SetBoolFillProp(true, 447, 4);
  // Going back to true does not remove the option. Value bit 4 and its marker bit 20 are both set,
  // which gives 0x00100010.
  EXPECT_EQ(bits.GetUInt(447, 0), 0x00100010u);
}

// The store counts one reference for each option table that shows a picture and drops an entry
// with its last reference. The tables are held by unique_ptr so that the test can destroy them one
// at a time; being declared after the group, they would also go before it if an assertion ended
// the test early.
TEST(EscherOptionFillTest, PicturesAreSharedReplacedAndReleased) {
  TDrawingGroup group(0x00EB, 0);
  // This comes before the cache and the store are taken from the group, since both are used
  // directly below.
  group.EnsureDwgGroup();
  TEscherDwgGroupCache* groupCache = group.DwgGroupCache.get();
  TEscherBStoreRecord& store = *group.Get_BStore();
  const std::vector<uint8_t> png = Png(0x80);
  auto first = std::make_unique<TEscherOPTRecord>(groupCache, nullptr, nullptr);
  auto second = std::make_unique<TEscherOPTRecord>(groupCache, nullptr, nullptr);
  EXPECT_EQ(first->BStorePos(), -1);
  EXPECT_EQ(first->ImageType(), TXlsImgType::Unknown);
  // ReplaceImg needs a picture to replace. On a table without one it throws and does not add the
  // new picture.
  EXPECT_THROW(first->ReplaceImg(png, TXlsImgType::Png), ESarvexException);

  first->SetBlipFill(*TBlipFill_Create(0, true, TBlip_Create(TBlipCompression::NoCompression, png, u"", u"image/png"),
                                       Nullable<TDrawingRelativeRect>(),
                                       TBlipFillStretch::Create(TDrawingRelativeRect::Create())));
  // The bytes equal those of the fill above, so the store hands out the existing entry and raises
  // its count to 2, although one table uses it as a fill under 0x186 and the other under 0x104.
  second->AddBlip(0x104, png);
  EXPECT_EQ(first->GetUInt(0x180, 0), 3u);
  EXPECT_EQ(store.Get_Count(), 1);
  TEscherBSERecord* entry = first->GetBlip(0x186);
  EXPECT_EQ(entry, second->GetBlip(0x104));
  EXPECT_EQ(entry->Get_References(), 2);
  // Positions are 0-based in the API and -1 means no picture; the stored value is 1-based.
  EXPECT_EQ(first->BStorePos(), 0);
  EXPECT_EQ(first->ImageType(), TXlsImgType::Png);
  std::vector<uint8_t> file;
  TXlsImgType type = TXlsImgType::Unknown;
  first->GetImageFromStream(file, type);
  EXPECT_EQ(file, png);
  // Written as the entry's 1-based position with the blip-id flag.
  EXPECT_EQ(first->GetBiff8Data()[6 * 1 + 1], 0x41);
  const IShapeFillPtr pictureFill = first->GetFillColor(nullptr, true);
  const auto* blip = dynamic_cast<const TBlipFill*>(pictureFill->Get_FillStyle().get());
  ASSERT_NE(blip, nullptr);
  EXPECT_EQ(blip->Get_Blip()->Get_BStorePos(), 0);
  EXPECT_EQ(blip->Get_Blip()->Get_ContentType(), u"image/png");

  // A new picture for one shape leaves the other's in place.
  const std::vector<uint8_t> other = Png(0x10);
  // The entry is shared, so its bytes cannot be exchanged in place. The first table moves to a new
  // entry, and the old one stays with the second table's single reference.
  first->ReplaceImg(other, TXlsImgType::Png);
  EXPECT_EQ(store.Get_Count(), 2);
  EXPECT_EQ(entry->Get_References(), 1);
  EXPECT_EQ(first->GetBlip(0x186)->Get_References(), 1);
  // This releases the last reference, and the store drops the old picture. The pointer in entry
  // must not be used from here on.
  second.reset();
  EXPECT_EQ(store.Get_Count(), 1);
  first.reset();
  EXPECT_EQ(store.Get_Count(), 0);
}

TEST(EscherOptionFillTest, APictureReferencePastTheStoreIsRefused) {
  TDrawingGroup group(0x00EB, 0);
  group.EnsureDwgGroup();
  TEscherOPTRecord holder(group.DwgGroupCache.get(), nullptr, nullptr);
  // The store now holds exactly one picture, so a stored reference of 1 would be valid and 2 is
  // the first one past the end.
  holder.AddBlip(0x104, Png(1));
  const std::vector<uint8_t> data = {0x04, 0x41, 2, 0, 0, 0};
  // The header word combines version 3 with an instance of 1, the number of options. The six data
  // bytes are that option: the id 0x4104, which is 0x104 with the blip flag 0x4000, and the 32-bit
  // position 2.
  TEscherOPTRecord opt(TEscherRecordHeader(3 | 1 << 4, 0xF00B, data.size()), group.DwgGroupCache.get(), nullptr,
                       nullptr);
  opt.AppendData(data);
  // Loading the bytes does not resolve the reference. AfterCreate does, and it throws before the
  // store is changed.
  EXPECT_THROW(opt.AfterCreate(), EArgumentOutOfRangeException);
  EXPECT_EQ(group.Get_BStore()->Get_Count(), 1);
}

TEST(EscherOptionFillTest, CommentGradientsOfASampleReadAsLinearGradients) {
  const fs::path path = fs::path(morvaine::test::CorpusDir()) / "xls" / "sheetjs-comments_stress_test.xls";
  // The sample is optional: a machine without the corpus skips the test and does not fail it.
  if (!fs::exists(path)) MORVAINE_SKIP_MISSING() << path;
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  xls.Open(path.u16string());
  auto& drawing = dynamic_cast<TDrawing&>(*xls.GetWorkbook().Sheets->Get_Item(0)->Drawing);
  ASSERT_NE(drawing.DwgCache->Patriarch, nullptr);
  std::vector<const TEscherOPTRecord*> options;
  CollectOptions(drawing.DwgCache->Patriarch, options);
  int32_t gradients = 0;
  for (const TEscherOPTRecord* opt : options) {
    // Shapes with other fill types are passed over; an absent option reads as 0 and is skipped as
    // well.
    if (opt->GetUInt(0x180, 0) != 4) continue;
    ++gradients;
    // The workbook is passed along so that colours which refer to its palette can be resolved.
    const IShapeFillPtr fill = opt->GetFillColor(&xls, true);
    const auto* gradient = dynamic_cast<const TGradientFill*>(fill->Get_FillStyle().get());
    ASSERT_NE(gradient, nullptr);
    // An angle of -180 turns into 0; without a focus the fill colour sits at both ends.
    const auto* linear = dynamic_cast<const TDrawingLinearGradient*>(gradient->Get_GradientDef());
    ASSERT_NE(linear, nullptr);
    EXPECT_DOUBLE_EQ(linear->Get_Angle(), 0);
    const auto& stops = gradient->Get_GradientStops();
    ASSERT_EQ(stops.size(), 3u);
    TDrawingColor fillColor, backColor;
    // The expected ends are read from the options by id, so the stops are compared with what this
    // shape stores and not with fixed colours.
    opt->ColorFromLong(0x181, 0, fillColor, 0, true, &xls, 1);
    opt->ColorFromLong(0x183, 0, backColor, 0, true, &xls, 1);
    EXPECT_EQ(stops[0].Get_Color(), fillColor);
    EXPECT_EQ(stops[1].Get_Color(), backColor);
    EXPECT_EQ(stops[2].Get_Color(), fillColor);
    EXPECT_EQ(Value(fillColor.ToColor(&xls)), 0xFBF6D6u);
    EXPECT_TRUE(fill->Get_HasFill());
  }
  // Without this check the test would pass on a file in which the loop found no gradient at all.
  EXPECT_GT(gradients, 0);
}

TEST(EscherOptionCopyTest, PicturesAndPaletteColorsFollowACopyIntoAnotherWorkbook) {
  const auto source = NewWorkbook();
  const auto target = NewWorkbook();
  // Entry 2 is made different from the source's, while entry 1 keeps the value both new workbooks
  // share. The copy has to treat the two differently.
  target->SetColorPalette(2, TUIColor::FromArgb(1, 2, 3));
  // The sheet info carries the globals of both workbooks, which gives the copy access to both
  // palettes.
  TSheetInfo info(0, 0, 0, source->GetWorkbook().Globals.get(), target->GetWorkbook().Globals.get(), nullptr, nullptr,
                  false);
  TDrawingGroup sourceGroup(0x00EB, 0), targetGroup(0x00EB, 0);
  sourceGroup.EnsureDwgGroup();
  targetGroup.EnsureDwgGroup();
  TEscherOPTRecord targetHolder(targetGroup.DwgGroupCache.get(), nullptr, nullptr);
  // The target already has a picture with the same bytes, so the copy must find it and add a
  // reference instead of a second entry.
  targetHolder.AddBlip(0x104, Png(0x80));
  TEscherOPTRecord opt(sourceGroup.DwgGroupCache.get(), nullptr, nullptr);
  opt.AddBlip(0x104, Png(0x80));
  opt.SetUIntProperty(0x181, 0x08000009); // palette entry 2: differs in the target
  opt.SetUIntProperty(0x1C0, 0x08000008); // palette entry 1: the same in both
  opt.SetUIntProperty(0x183, 0x00123456);

  // DoCopyTo returns the base record type. The released pointer is cast and wrapped again at once,
  // so the copy has one owner throughout.
  auto copy = std::unique_ptr<TEscherOPTRecord>(static_cast<TEscherOPTRecord*>(
      opt.DoCopyTo(0, 0, nullptr, targetGroup.DwgGroupCache.get(), &info).release()));
  // The equal picture of the target is shared; the source's keeps its one reference.
  EXPECT_EQ(targetGroup.Get_BStore()->Get_Count(), 1);
  EXPECT_EQ(copy->GetBlip(0x104), targetHolder.GetBlip(0x104));
  EXPECT_EQ(targetHolder.GetBlip(0x104)->Get_References(), 2);
  EXPECT_EQ(opt.GetBlip(0x104)->Get_References(), 1);
  const TUIColor kept = source->GetColorPalette(2);
  // An index would show the target's colour, so the copy stores the source colour itself. Passing
  // blue, green, red to FromArgb puts red in the lowest byte, and the top byte becomes 0x01.
  EXPECT_EQ(copy->GetUInt(0x181, 0), 0x01000000u | Value(TUIColor::FromArgb(kept.B(), kept.G(), kept.R())));
  // The entry is equal in both palettes, so the index can stay.
  EXPECT_EQ(copy->GetUInt(0x1C0, 0), 0x08000008u);
  EXPECT_EQ(copy->GetUInt(0x183, 0), 0x00123456u);
  // Destroying the copy gives back its reference and leaves the target's own picture in place.
  copy.reset();
  EXPECT_EQ(targetHolder.GetBlip(0x104)->Get_References(), 1);
}

TEST(EscherOptionBagTest, TheBagHoldsEveryOptionAsTheApiReadsIt) {
  TEscherOPTRecord opt(nullptr, nullptr, nullptr);
  // The value has its top bit set, which checks that the bag passes on the full 32 bits.
  opt.SetUIntProperty(0x181, 0xFFFFFFF0);
  opt.Set_TransparentColor(0x00FFFFFF);
  opt.SetStringProperty(0x380, u"Box");
  const std::vector<uint8_t> data = {0x04, 0x41, 0, 0, 0, 0};
  // A picture reference of 0 means no picture. It loads without an exception even though there is
  // no group cache to look in, and the bag reports it with the number 0.
  TEscherOPTRecord empty(TEscherRecordHeader(3 | 1 << 4, 0xF00B, data.size()), nullptr, nullptr, nullptr);
  empty.AppendData(data);
  empty.AfterCreate();
  const auto bag = opt.ShapeOptions();
  EXPECT_EQ(bag->Get_Count(), 3);
  EXPECT_EQ(bag->AsLong(TShapeOption(0x181), 0), 0xFFFFFFF0);
  EXPECT_EQ(bag->AsLong(TShapeOption(0x107), 0), 0x00FFFFFF);
  EXPECT_EQ(bag->AsUnicodeString(TShapeOption(0x380), u""), u"Box");
  EXPECT_EQ(empty.ShapeOptions()->Get_Item(TShapeOption(0x104)).Number, 0);

  // A shape link is kept as a stored hyperlink; its tool tip goes to the XLSX shape record.
  TEscherDwgCache cache;
  TEscherSpContainerRecord container(TEscherRecordHeader(0x000F, 0xF004, 0), nullptr, &cache, nullptr);
  // The raw pointer stays usable after the next line gives the record to the container, which owns
  // it from then on.
  auto* linked = new TEscherOPTRecord(nullptr, &cache, &container);
  container.ContainedRecords->Add(std::unique_ptr<TEscherRecord>(linked));
  linked->SetHlinkClick(TDrawingHyperlink::Create(u"https://example.com/", u"", u"Open", u"", false, false, false));
  EXPECT_TRUE(linked->Has(0x382));
  // The second record is the one added to hold the tool tip, which the stored hyperlink option
  // does not supply.
  ASSERT_EQ(container.ContainedRecords->Get_Count(), 2);
  // Clearing the link in memory forces the next call to rebuild it from the stored option and the
  // added record.
  linked->HLinkClick = TDrawingHyperlink::Null();
  const TDrawingHyperlink link = linked->GetRawHLinkClick();
  EXPECT_EQ(link.Url, u"https://example.com/");
  EXPECT_EQ(link.Tooltip, u"Open");
  linked->SetHlinkClick(TDrawingHyperlink::Null());
  EXPECT_FALSE(linked->Has(0x382));
  EXPECT_TRUE(linked->GetRawHLinkClick().IsNull());
  // The container is declared after the cache and is destroyed first, so the flag is already up
  // when its records go.
  cache.Destroying = true;
}

TEST(EscherOptionFillTest, PicturesOfASampleReadThroughTheirOptionTables) {
  const fs::path path = fs::path(morvaine::test::CorpusDir()) / "xls" / "poi-SimpleWithImages.xls";
  if (!fs::exists(path)) MORVAINE_SKIP_MISSING() << path;
  TXlsFile xls;
  xls.Drawings = &BuiltInDrawings();
  xls.Open(path.u16string());
  auto& drawing = dynamic_cast<TDrawing&>(*xls.GetWorkbook().Sheets->Get_Item(0)->Drawing);
  std::vector<const TEscherOPTRecord*> options;
  CollectOptions(drawing.DwgCache->Patriarch, options);
  // A set counts each store position once, so shapes that shared a picture would lower the total
  // checked at the end.
  std::set<int32_t> positions;
  for (const TEscherOPTRecord* opt : options) {
    if (!opt->HasBlip()) continue;
    positions.insert(opt->BStorePos());
    // Each picture counts the one shape that shows it, whatever the file said.
    EXPECT_EQ(opt->GetBlip(opt->BlipIds.front())->Get_References(), 1);
    EXPECT_TRUE(opt->Get_LockAspectRatio());
    std::vector<uint8_t> file;
    TXlsImgType type = TXlsImgType::Unknown;
    opt->GetImageFromStream(file, type);
    // The type is checked in three ways: as returned with the bytes, as the table reports it, and
    // as recognised from the bytes themselves.
    EXPECT_EQ(type, opt->ImageType());
    EXPECT_NE(type, TXlsImgType::Unknown);
    EXPECT_EQ(TImageUtils::GetImageType(file), type);
    const auto bag = opt->ShapeOptions();
    EXPECT_TRUE(bag->Get_Item(TShapeOption(opt->BlipIds.front())).IsBlip);
  }
  EXPECT_EQ(positions.size(), 4u);
}
