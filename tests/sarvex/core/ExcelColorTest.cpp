/*
 * Checks cell colours that may be RGB, theme, indexed or automatic, and how they are read from
 * BIFF8 records, resolved to ARGB and turned back into palette indexes. A fake workbook supplies
 * the palette and theme and counts nearest-colour searches, which lets the cache test tell a
 * stored answer from a fresh one. Tints travel with the colour and are applied after the base
 * colour is resolved. Colours that depend on a workbook give an empty colour or a marker value
 * when none is passed. Equality, hashing and copying between workbooks are covered as well.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sarvex/core/ExcelColor.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/core/FakeWorkbook.h"
#include "ErrorOf.h"

// This file's own names, apart from those of the test files compiled with it in one batch.
namespace file_ExcelColorTest {

using namespace sarvex;
using sarvex::test::TFakeWorkbook;

using sarvex::test::CoreMessage;

namespace {

// Forces full alpha, because alpha takes part in equality: the same RGB with alpha 0 is a
// different colour.
TExcelColor Rgb(uint32_t rgb, double tint = 0) { return TExcelColor::FromArgb(int64_t(0xFF000000u | rgb), tint); }

} // namespace

TEST(ExcelColorTest, IndexFactoriesAndBiff8Indexes) {
  EXPECT_EQ(TExcelColor::FromIndex(56).ColorType(), TColorType::Indexed);
  // Indexes 1 to 56 are palette entries; 0 and anything above 56 become automatic. The automatic
  // kinds sit 7 below their BIFF8 index, so 58 belongs to 0x41, 120 to 0x7F and 32760 to 0x7FFF.
  const struct {
    int32_t Index;
    TAutomaticColor Kind;
  } automatic[] = {{0, TAutomaticColor::None},
                   {57, TAutomaticColor::DefaultForeground},
                   {58, TAutomaticColor::DefaultBackground},
                   {70, TAutomaticColor::ChartForeground},
                   {72, TAutomaticColor::ChartNeutral},
                   {74, TAutomaticColor::TooltipText},
                   {120, TAutomaticColor::SheetTab},
                   {32760, TAutomaticColor::Font},
                   {INT32_MAX, TAutomaticColor::None}};
  for (const auto& c : automatic) {
    const TExcelColor color = TExcelColor::FromIndex(c.Index);
    EXPECT_TRUE(color.Get_IsAutomatic()) << c.Index;
    EXPECT_EQ(color.AutomaticFillType(), c.Kind) << c.Index;
  }

  // The top bit of the 16-bit value is ignored, and 8 - 7 gives entry 1.
  const TExcelColor first = TExcelColor::FromBiff8ColorIndex(0x8008);
  EXPECT_EQ(first.ColorType(), TColorType::Indexed);
  EXPECT_EQ(first.Index(), 1);
  const TExcelColor low = TExcelColor::FromBiff8ColorIndex(3);
  // BIFF8 indexes 0 to 7 repeat the first eight entries. Index 3 is stored as 3 - 7 = -4 and read
  // as -4 + 8 = 4, while the stored value still lets the original 3 be written back.
  EXPECT_EQ(low.Index(), 4);
  EXPECT_EQ(low.GetBiff8ColorIndex(nullptr, TAutomaticColor::None), 3);
  EXPECT_EQ(TExcelColor::FromBiff8ColorIndex(0x7FFF).AutomaticFillType(), TAutomaticColor::Font);
  // An index above the palette without an automatic kind of its own still becomes an automatic
  // colour, of kind None.
  EXPECT_EQ(TExcelColor::FromBiff8ColorIndex(0x50).AutomaticFillType(), TAutomaticColor::None);

  // Automatic colours write their own BIFF8 index, or the caller's kind when theirs is None.
  EXPECT_EQ(TExcelColor::Automatic().GetBiff8ColorIndex(nullptr, TAutomaticColor::DefaultBackground), 0x41);
  EXPECT_EQ(TExcelColor::FromAutomatic(TAutomaticColor::SheetTab).GetBiff8ColorIndex(nullptr, TAutomaticColor::Font), 0x7F);
  EXPECT_EQ(TExcelColor::Automatic().GetBiff8ColorIndex(nullptr, TAutomaticColor::Font), 0x7FFF);
}

TEST(ExcelColorTest, TintsAreClampedAndExtendedColoursRead) {
  EXPECT_EQ(Rgb(0x102030, 1.5).Tint(), 1);
  EXPECT_EQ(Rgb(0x102030, -7).Tint(), -1);
  // The record holds a 16-bit type, a signed 16-bit tint and four bytes of value, with the low
  // byte first in the numbers. The tint is divided by 32767, so -32768 falls just below -1 and is
  // clamped.
  const uint8_t theme[] = {3, 0, 0x00, 0x80, 5, 0, 0, 0}; // type 3, tint -32768, slot 5
  const TExcelColor t = TExcelColor::FromBiff8(theme);
  EXPECT_EQ(t.Theme(), TThemeColor::accent2);
  EXPECT_EQ(t.Tint(), -1);
  // The fourth value byte, 0x99, is not kept as alpha: the colour comes back opaque.
  const uint8_t rgb[] = {2, 0, 0xFF, 0x3F, 0x12, 0x34, 0x56, 0x99}; // tint 16383 / 32767
  const TExcelColor r = TExcelColor::FromBiff8(rgb);
  EXPECT_EQ(r.RGB(), 0xFF123456u);
  EXPECT_NEAR(r.Tint(), 0.49998, 1e-5);
  // BIFF8 index 10 is entry 3. The record's full tint is dropped for an indexed colour.
  const uint8_t indexed[] = {1, 0, 0xFF, 0x7F, 10, 0, 0, 0};
  EXPECT_EQ(TExcelColor::FromBiff8(indexed).Index(), 3);
  EXPECT_EQ(TExcelColor::FromBiff8(indexed).Tint(), 0);
  // An unknown type reads as automatic, unlike a short record, which raises.
  const uint8_t unknown[] = {9, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(TExcelColor::FromBiff8(unknown).Get_IsAutomatic());
  // A short or hostile record ends in a clear error, never a read past its end.
  const uint8_t shortRecord[] = {2, 0, 0, 0, 1, 2};
  CoreMessage([&] { TExcelColor::FromBiff8(shortRecord); }, VevErr::ReadPastEndOfStream);
  CoreMessage([&] { TExcelColor::FromBiff8(rgb, 0, 2, -1, false, 4, 4); }, VevErr::ReadPastEndOfStream);
  CoreMessage([&] { TExcelColor::FromBiff8(rgb, -4, 2, -1, true, 4, 4); }, VevErr::ReadPastEndOfStream);
  // A theme colour past the theme's twelve is read as automatic, with a trace entry (a file that
  // names one still opens).
  struct TCount : ISarvexTraceListener {
    void OnError(const TSarvexErrorInfo& info) override { Kinds.push_back(info.ErrorKind()); }
    std::vector<SarvexError> Kinds;
  } trace;
  // The listener is declared before the scope that refers to it, so it is destroyed after the
  // scope.
  TSarvexTrace::TListenerScope listening(trace);
  // Slots run from 0 to 11, so 12 is the first one past the end.
  const uint8_t badTheme[] = {3, 0, 0, 0, 12, 0, 0, 0};
  EXPECT_TRUE(TExcelColor::FromBiff8(badTheme).Get_IsAutomatic());
  // Comparing the whole list also proves that the problem was reported just once.
  EXPECT_EQ(trace.Kinds, std::vector<SarvexError>{SarvexError::RecoveryInvalidRecordProperty});
}

TEST(ExcelColorTest, WrongKindAndBadThemeRaise) {
  EXPECT_EQ(CoreMessage([] { TExcelColor::FromTheme(TThemeColor::dk1).RGB(); }, VevErr::ColorPropertyOfOtherKind),
            u"Cannot read property \"TExcelColor.RGB\". The class contains a color of type \"Theme\" and the "
            u"property \"TExcelColor.RGB\" is only valid when ColorType is of kind \"RGB\".");
  // The message calls the property Automatic, although the accessor is named AutomaticFillType.
  EXPECT_NE(CoreMessage([] { Rgb(1).AutomaticFillType(); }, VevErr::ColorPropertyOfOtherKind)
                .find(u"\"TExcelColor.Automatic\""),
            std::u16string::npos);
  CoreMessage([] { TExcelColor::Automatic().Index(); }, VevErr::ColorPropertyOfOtherKind);
  CoreMessage([] { TExcelColor::FromIndex(3).Theme(); }, VevErr::ColorPropertyOfOtherKind);
  // Unlike a record, which falls back to automatic, the factory refuses a slot on either side of 0
  // to 11.
  for (int32_t slot : {-1, 12})
    EXPECT_EQ(CoreMessage([&] { TExcelColor::FromTheme(static_cast<TThemeColor>(slot)); }, VevErr::ColorNotEnumMember),
              u"The value is invalid for TExcelColor.Theme. It must be a member of the enumeration, and not be \"None\".");
}

TEST(ExcelColorTest, ResolvesToArgb) {
  TFakeWorkbook wb;
  // The alpha of 0 is ignored when resolving, so the result is opaque.
  EXPECT_EQ(TExcelColor::FromArgb(0x00112233).ToColor(nullptr).ToArgb(), 0xFF112233u);
  EXPECT_EQ(TExcelColor::FromIndex(3).ToColor(&wb).ToArgb(), 0xFFFF0000u);
  EXPECT_EQ(TExcelColor::FromBiff8ColorIndex(0).ToColor(&wb).ToArgb(), 0xFF000000u); // reads entry 1
  EXPECT_EQ(TExcelColor::FromTheme(TThemeColor::accent1).ToColor(&wb).ToArgb(), 0xFF4472C4u);
  EXPECT_EQ(TExcelColor::FromAutomatic(TAutomaticColor::SheetTab).ToColor(&wb).ToArgb(), 0xFF646464u);
  EXPECT_EQ(TExcelColor::FromAutomatic(TAutomaticColor::DefaultBackground).ToColor(&wb).ToArgb(), 0xFFFFFFFFu);
  // An automatic kind outside the known ones resolves to black.
  EXPECT_EQ(TExcelColor::FromAutomatic(static_cast<TAutomaticColor>(42)).ToColor(&wb).ToArgb(), 0xFF000000u);
  // The caller's automatic colour wins for automatic colours only.
  const TUIColor blue = TUIColor::FromArgb(0, 0, 255);
  EXPECT_EQ(TExcelColor::Automatic().ToColor(&wb, blue), blue);
  EXPECT_EQ(Rgb(0xFF0000).ToColor(&wb, blue).ToArgb(), 0xFFFF0000u);
  // Theme and indexed colours need the workbook; without one they are no colour.
  EXPECT_TRUE(TExcelColor::FromTheme(TThemeColor::accent1, 0.5).ToColor(nullptr).IsEmpty());
  EXPECT_TRUE(TExcelColor::FromIndex(3, 0.5).ToColor(nullptr).IsEmpty());
}

TEST(ExcelColorTest, TintsWorkOnHslLightness) {
  TFakeWorkbook wb;
  // A negative tint multiplies the lightness by 1 + tint; a positive one moves it that share of
  // the way to 1. Red has lightness 0.5, so -0.5 gives 0.25 and 800000. The long fractions matter:
  // 0.49998 of 255 is 127.496 and rounds to 7F, where an exact 0.5 rounds to 80.
  const struct {
    TExcelColor Color;
    uint32_t Argb;
  } cases[] = {
      {Rgb(0x000000, 0.5), 0xFF808080},                                // lightness 0.5, 127.5 rounds to 128
      {Rgb(0xFFFFFF, -0.5), 0xFF808080},
      {TExcelColor::FromTheme(TThemeColor::accent1, 0.3999755859375), 0xFF8FAADC}, // "lighter 40%"
      {TExcelColor::FromTheme(TThemeColor::accent1, -0.249977111117893), 0xFF2F5597}, // "darker 25%"
      {TExcelColor::FromTheme(TThemeColor::lt1, -0.1499984740745262), 0xFFD9D9D9},
      {TExcelColor::FromTheme(TThemeColor::dk1, 0.499984740745262), 0xFF7F7F7F},
      {TExcelColor::FromIndex(3, -0.5), 0xFF800000},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Color.ToColor(&wb).ToArgb(), c.Argb) << std::hex << c.Argb;
  // The tinted result is opaque whatever the input's alpha.
  EXPECT_EQ(Rgb(0, 0.5).ApplyTint(TUIColor::FromArgb(0x10, 0, 0, 0)).ToArgb(), 0xFF808080u);
  // A tint of zero returns the input untouched, alpha included.
  EXPECT_EQ(Rgb(0, 0).ApplyTint(TUIColor::FromArgb(0x10, 1, 2, 3)).ToArgb(), 0x10010203u);
}

TEST(ExcelColorTest, PaletteIndexesOfTheDefaultPalette) {
  TFakeWorkbook wb;
  // Colours that are not indexed are matched to the closest palette entry, and the BIFF8 index is
  // that entry plus 7. Thus 4472C4 finds entry 23 and gives 30, and the indexed colour 12 gives 19
  // directly.
  const struct {
    TExcelColor Color;
    int32_t Biff8;
  } cases[] = {
      {Rgb(0x7F7F7F), 23},
      {Rgb(0x808081), 54},
      {Rgb(0x4472C4), 30},
      {TExcelColor::FromTheme(TThemeColor::accent1), 30},
      {Rgb(0x000000, 0.5), 23}, // tinted before the search
      {TExcelColor::FromIndex(12), 19},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Color.GetBiff8ColorIndex(&wb, TAutomaticColor::None), c.Biff8);
  // The Pxl index counts palette entries from 0, so it is the BIFF8 index minus 8: 23 becomes 15.
  // Automatic colours use 255.
  EXPECT_EQ(Rgb(0x7F7F7F).GetPxlColorIndex(&wb), 15);
  EXPECT_EQ(TExcelColor::FromIndex(12).GetPxlColorIndex(nullptr), 11);
  EXPECT_EQ(TExcelColor::Automatic().GetPxlColorIndex(&wb), 255);
  EXPECT_EQ(Rgb(0x7F7F7F).GetPxlColorIndex(nullptr), 0);
  // 0x00FFFFFF marks that no index could be found because there is no palette to search.
  EXPECT_EQ(Rgb(0x7F7F7F).GetBiff8ColorIndex(nullptr, TAutomaticColor::None), 0x00FFFFFF);
  EXPECT_EQ(TExcelColor::FromTheme(TThemeColor::dk2).GetBiff8ColorIndex(nullptr, TAutomaticColor::None), 0x00FFFFFF);
}

TEST(ExcelColorTest, IndexCacheServesOnlyExactPaletteMatches) {
  TFakeWorkbook wb;
  TColorIndexCache cache{};
  // With a cache argument a null workbook gives the marker even for automatic and indexed colours,
  // which the overload without a cache can answer on their own.
  for (const TExcelColor& c : {TExcelColor::Automatic(), TExcelColor::FromIndex(4), Rgb(0x123456)})
    EXPECT_EQ(c.GetBiff8ColorIndex(nullptr, TAutomaticColor::None, cache), 0x00FFFFFF);

  const TExcelColor red = Rgb(0xFF0000);
  EXPECT_EQ(red.GetBiff8ColorIndex(&wb, TAutomaticColor::None, cache), 10);
  // NearestCalls counts palette searches, so it shows whether an answer was computed or
  // remembered.
  EXPECT_EQ(wb.NearestCalls, 1);
  EXPECT_EQ(red.GetBiff8ColorIndex(&wb, TAutomaticColor::None, cache), 10);
  EXPECT_EQ(wb.NearestCalls, 1); // served from the cache
  // A palette change invalidates the cache.
  wb.SetPaletteEntry(3, TUIColor::FromArgb(0xFE, 0, 0));
  // The index is still 10, because the altered entry remains the closest; only the count shows
  // that a new search took place.
  EXPECT_EQ(red.GetBiff8ColorIndex(&wb, TAutomaticColor::None, cache), 10);
  EXPECT_EQ(wb.NearestCalls, 2);
  // A colour that matched no entry exactly is searched again every time.
  TColorIndexCache other{};
  Rgb(0x7F7F7F).GetBiff8ColorIndex(&wb, TAutomaticColor::None, other);
  Rgb(0x7F7F7F).GetBiff8ColorIndex(&wb, TAutomaticColor::None, other);
  // Both calls searched, taking the count from 2 to 4.
  EXPECT_EQ(wb.NearestCalls, 4);
  // A theme colour is served while its definition stays, and searched again when the theme changes.
  TColorIndexCache theme{};
  const TExcelColor accent = TExcelColor::FromTheme(TThemeColor::accent6);
  // Slot 9 is accent6. 339966 matches a palette entry exactly, which is needed for the cache to
  // keep the answer.
  wb.Theme[9] = TDrawingColor::FromColor(TUIColor::FromArgb(0x33, 0x99, 0x66));
  EXPECT_EQ(accent.GetBiff8ColorIndex(&wb, TAutomaticColor::None, theme), 57);
  EXPECT_EQ(accent.GetBiff8ColorIndex(&wb, TAutomaticColor::None, theme), 57);
  EXPECT_EQ(wb.NearestCalls, 5);
  wb.Theme[9] = TDrawingColor::FromColor(TUIColor::FromArgb(0x33, 0x33, 0x99));
  // The cached 57 would now be wrong, so the cache has to notice the new definition of the slot
  // and not just the same theme colour.
  EXPECT_EQ(accent.GetBiff8ColorIndex(&wb, TAutomaticColor::None, theme), 62);
  EXPECT_EQ(wb.NearestCalls, 6);
}

TEST(ExcelColorTest, CopyBetweenWorkbooks) {
  TFakeWorkbook source, target;
  target.SetPaletteEntry(5, TUIColor::FromArgb(1, 2, 3));
  // An index survives the copy only where both palettes agree on the entry. Entry 5 differs, so
  // the colour is fixed as the RGB value it had in the source.
  EXPECT_EQ(TExcelColor::FromIndex(4).Copy(&source, &target), TExcelColor::FromIndex(4));
  EXPECT_EQ(TExcelColor::FromIndex(5).Copy(&source, &target), Rgb(0x0000FF));
  EXPECT_EQ(Rgb(0x123456).Copy(&source, &target), Rgb(0x123456));
}

TEST(ExcelColorTest, EqualityAndHashAgree) {
  // Tints that differ only in the ninth decimal count as equal, while a change in the eighth does
  // not. Bits above the 32 of an ARGB value are dropped, so 0x1FF000001 equals 0xFF000001.
  const struct {
    TExcelColor A, B;
    bool Equal;
  } cases[] = {
      {Rgb(1, 0.123456781), Rgb(1, 0.123456784), true},
      {Rgb(1, 0.12345678), Rgb(1, 0.12345679), false},
      {Rgb(1, 0.0), Rgb(1, -0.0), true},
      {TExcelColor::FromAutomatic(TAutomaticColor::Font), TExcelColor::Automatic(), false},
      {TExcelColor::FromBiff8ColorIndex(8), TExcelColor::FromIndex(1), true},
      {TExcelColor::FromBiff8ColorIndex(0), TExcelColor::FromIndex(8), false}, // stored -7 and 8
      {TExcelColor::FromIndex(0), TExcelColor::Automatic(), true},               // the stored index is ignored
      {TExcelColor(), TExcelColor::Automatic(), true},
      {Rgb(1), TExcelColor::FromArgb(int64_t(1)), false},                        // alpha counts
      {TExcelColor::FromArgb(int64_t(0x1FF000001)), TExcelColor::FromArgb(int64_t(0xFF000001)), true},
      {TExcelColor::FromTheme(TThemeColor::dk1), TExcelColor::FromTheme(TThemeColor::lt1), false},
      {TExcelColor(TUIColor::FromArgb(1, 2, 3)), Rgb(0x010203), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.A == c.B, c.Equal) << &c - cases;
    if (c.Equal) {
      // Hashes are compared only for equal pairs, since unequal colours may share one.
      EXPECT_EQ(c.A.GetHashCode(), c.B.GetHashCode()) << &c - cases;
    }
  }
  const TExcelColor font = TExcelColor::FromAutomatic(TAutomaticColor::Font);
  // This looser comparison ignores the kind of an automatic colour, so it needs its own hash: the
  // normal one may differ between colours it treats as equal.
  EXPECT_TRUE(TExcelColor::EqualsAutomaticIsSame(font, TExcelColor::Automatic()));
  EXPECT_EQ(font.GetHashCodeAutomaticIsSame(), 6473);
  EXPECT_FALSE(TExcelColor::EqualsAutomaticIsSame(font, Rgb(0)));
  EXPECT_LT(Rgb(1).CompareTo(Rgb(2)), 0);
  EXPECT_LT(TExcelColor::Automatic().CompareTo(Rgb(0)), 0);
}

TEST(ExcelColorTest, StandardPaletteRecord) {
  const std::vector<uint8_t> data = StandardPaletteRecordData();
  // Two bytes of count and 56 entries of four bytes: 2 + 56 * 4 = 226. The count is stored low
  // byte first.
  ASSERT_EQ(data.size(), 226u);
  EXPECT_EQ(data[0], 56);
  EXPECT_EQ(data[1], 0);
  // Entry n starts at 2 + (n - 1) * 4, so entry 23 takes bytes 90 to 93: red, green, blue and a
  // zero.
  const std::vector<uint8_t> entry23(data.begin() + 2 + 22 * 4, data.begin() + 2 + 23 * 4);
  EXPECT_EQ(entry23, (std::vector<uint8_t>{0x00, 0x66, 0xCC, 0}));
  const std::vector<uint8_t> last(data.end() - 4, data.end());
  EXPECT_EQ(last, (std::vector<uint8_t>{0x33, 0x33, 0x33, 0}));
}

} // namespace file_ExcelColorTest
