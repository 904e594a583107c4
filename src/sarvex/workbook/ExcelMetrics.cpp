/*
 * Turns a sheet's default font into the pixel width and factors used for its columns, and a font
 * into a row height. Known fonts and small sizes have fixed answers; the others go through
 * CreateFont, where fontconfig picks a file and FreeType opens it. Calls into both libraries run
 * under the one mutex of FontLock, which the helpers expect their caller to hold already. A
 * missing library or font is no error: CreateFont gives null and the metrics fall back to standard
 * values. The measured width of "0" is kept in the sheet's sizes for later calls.
 */
#include "sarvex/workbook/ExcelMetrics.h"

#include <cmath>
#include <mutex>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "runtime/SharedLibrary.h"
#include "runtime/Unicode.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexException.h"

namespace sarvex {

namespace {

// Nearest integer, ties to even; a result outside 32 bits is an error.
int32_t RoundToInt(double value) {
  const double r = std::nearbyint(value);
  // The test is written as a negated range so that NaN, for which both comparisons are false,
  // throws as well.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw EIntOverflow(u"Arithmetic overflow");
  return static_cast<int32_t>(r);
}

// Ignores case, so "ARIAL" also takes the fixed values of Arial.
bool SameName(std::u16string_view a, std::u16string_view b) { return LowerCaseForHash(a) == LowerCaseForHash(b); }

// The font libraries, loaded the first time a font is measured: a workbook whose fonts need no
// measuring never loads them.
static_assert(FC_MAJOR == 2, "fonts are matched through libfontconfig.so.1");
// The code below reads fields such as units_per_EM straight from the FreeType structs, so the
// headers and the library loaded at run time have to agree on their layout.
static_assert(FREETYPE_MAJOR == 2, "fonts are measured through libfreetype.so.6");

// A fontconfig function called through the table below has to be listed here first; the same goes
// for FreeType and its list.
#define SARVEX_LIBFONTCONFIG_FUNCTIONS(F)                                                               \
  F(FcInit) F(FcPatternCreate) F(FcPatternBuild) F(FcPatternDestroy) F(FcPatternAddString)              \
  F(FcPatternAddInteger) F(FcPatternGetString) F(FcPatternGetInteger) F(FcConfigSubstitute)             \
  F(FcDefaultSubstitute) F(FcFontMatch) F(FcObjectSetBuild) F(FcObjectSetDestroy) F(FcFontList)         \
  F(FcFontSetDestroy)
MORVAINE_LIBRARY_TABLE(TLibFontconfig, "libfontconfig.so.1", SARVEX_LIBFONTCONFIG_FUNCTIONS)

#define SARVEX_LIBFREETYPE_FUNCTIONS(F)                                                                 \
  F(FT_Init_FreeType) F(FT_Done_FreeType) F(FT_New_Face) F(FT_Done_Face) F(FT_Set_Char_Size) F(FT_Load_Char)
MORVAINE_LIBRARY_TABLE(TLibFreeType, "libfreetype.so.6", SARVEX_LIBFREETYPE_FUNCTIONS)

// Both font libraries, or null when either cannot be loaded: measuring then goes as on a machine
// without a font service (no font is found and the standard widths and heights apply).
struct TFontLibraries {
  const TLibFontconfig& Fc;
  const TLibFreeType& Ft;
};
const TFontLibraries* FontLibraries() {
  try {
    // When loading throws, the static stays uninitialised and the next call tries again. After a
    // success the returned pointer is valid for the rest of the program.
    static const TFontLibraries libraries{morvaine::runtime::SharedLibraryTable<TLibFontconfig>(),
                                          morvaine::runtime::SharedLibraryTable<TLibFreeType>()};
    return &libraries;
  } catch (const morvaine::runtime::ESharedLibraryError&) {
    return nullptr;
  }
}

// FreeType faces are not shared between threads; measuring is rare (once per font and sheet),
// so one lock keeps the library and fontconfig calls simple.
std::mutex& FontLock() {
  // Not recursive: a function that holds it must not call CreateFont, measure with a TFreeTypeFont
  // or destroy one, since each of these takes the lock itself.
  static std::mutex lock;
  return lock;
}

struct TFtLibrary {
  const TLibFreeType& Ft;
  FT_Library Library = nullptr;
  explicit TFtLibrary(const TLibFreeType& ft) : Ft(ft) {
    if (Ft.FT_Init_FreeType(&Library) != 0) Library = nullptr;
  }
  ~TFtLibrary() {
    if (Library) Ft.FT_Done_FreeType(Library);
  }
};

FT_Library Library(const TLibFreeType& ft) {
  // Initialised once, on the first call; if that fails, later calls return null too and no font
  // can be created. FT_Done_FreeType also releases faces that are still open, so fonts have to be
  // destroyed before the statics are.
  static TFtLibrary library(ft);
  return library.Library;
}

// Where one family is installed in several versions (Liberation 1 and 2 side by side), the
// newest of the same family, weight and slant as the match: its metrics are the ones kept up to
// date with the fonts it stands in for.
void PreferNewestVersion(const TLibFontconfig& fc, FcPattern* match, std::string& file, int& index) {
  FcChar8* family = nullptr;
  int weight = 0, slant = 0, best = 0;
  if (fc.FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
      fc.FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) != FcResultMatch ||
      fc.FcPatternGetInteger(match, FC_SLANT, 0, &slant) != FcResultMatch)
    return;
  fc.FcPatternGetInteger(match, FC_FONTVERSION, 0, &best);
  FcPattern* same = fc.FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, FC_WEIGHT, FcTypeInteger, weight,
                                      FC_SLANT, FcTypeInteger, slant, nullptr);
  FcObjectSet* objects = fc.FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FONTVERSION, nullptr);
  FcFontSet* fonts = same && objects ? fc.FcFontList(nullptr, same, objects) : nullptr;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* path = nullptr;
    int version = 0, face = 0;
    if (fc.FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) != FcResultMatch || !path) continue;
    // Only a strictly newer version replaces the choice, so among equals the first stays: with a
    // match of version 2 and listed versions 3, 1 and 3, the first 3 is taken.
    if (fc.FcPatternGetInteger(fonts->fonts[i], FC_FONTVERSION, 0, &version) != FcResultMatch || version <= best) continue;
    if (fc.FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &face) != FcResultMatch) face = 0;
    best = version;
    // The path belongs to the font set, so it is copied before the set is destroyed below.
    file = reinterpret_cast<const char*>(path);
    index = face;
  }
  if (fonts) fc.FcFontSetDestroy(fonts);
  if (objects) fc.FcObjectSetDestroy(objects);
  if (same) fc.FcPatternDestroy(same);
}

// The file and face index fontconfig picks for the name and style; empty when it knows no font.
bool MatchFont(const TLibFontconfig& fc, std::u16string_view name, TVevFontStyles style, std::string& file,
               int& index) {
  FcPattern* pattern = fc.FcPatternCreate();
  if (!pattern) return false;
  const std::string family = morvaine::runtime::Utf16ToUtf8(name);
  fc.FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  fc.FcPatternAddInteger(pattern, FC_WEIGHT,
                         (style & TVevFontStyles::Bold) != TVevFontStyles::None ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  fc.FcPatternAddInteger(pattern, FC_SLANT,
                         (style & TVevFontStyles::Italic) != TVevFontStyles::None ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Both substitutions have to come before FcFontMatch: the first applies the configured aliases
  // and replacements, the second fills in the properties the pattern leaves open.
  fc.FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  fc.FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = fc.FcFontMatch(nullptr, pattern, &result);
  fc.FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* path = nullptr;
  const bool found = fc.FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
  // The path is owned by the match, so it is copied before FcPatternDestroy releases it.
  if (found) file = reinterpret_cast<const char*>(path);
  if (fc.FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  if (found) PreferNewestVersion(fc, match, file, index);
  fc.FcPatternDestroy(match);
  return found;
}

class TFreeTypeFont : public TPlatformFont {
public:
  TFreeTypeFont(const TLibFreeType& ft, FT_Face face, double sizeInPoints) : FFt(ft), FFace(face), FSize(sizeInPoints) {}
  ~TFreeTypeFont() override {
    // FT_Done_Face changes the shared library object, so it needs the same lock as measuring.
    std::lock_guard<std::mutex> guard(FontLock());
    FFt.FT_Done_Face(FFace);
  }
  TFreeTypeFont(const TFreeTypeFont&) = delete;
  TFreeTypeFont& operator=(const TFreeTypeFont&) = delete;

  // Adds up linearHoriAdvance, a 16.16 fixed-point pixel count: 458752 / 65536 is 7 pixels. A
  // character that fails to load adds nothing, and a size that cannot be set gives 0, which
  // GetFont0Width treats as unusable.
  double TextWidth(std::u16string_view text, double dpi) const override {
    std::lock_guard<std::mutex> guard(FontLock());
    if (!SetSize(dpi)) return 0;
    double width = 0;
    for (char16_t c : text)
      if (FFt.FT_Load_Char(FFace, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) width += FFace->glyph->linearHoriAdvance / 65536.0;
    return width;
  }
  // Loads the glyphs with hinting on and sums advance.x, which is in 1/64 pixel: 448 / 64 is 7
  // pixels.
  double ScreenTextWidth(std::u16string_view text, double dpi) const override {
    std::lock_guard<std::mutex> guard(FontLock());
    if (!SetSize(dpi)) return 0;
    double width = 0;
    for (char16_t c : text)
      if (FFt.FT_Load_Char(FFace, c, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) width += FFace->glyph->advance.x / 64.0;
    return width;
  }
  // Computed from the face's design units alone, so neither the text nor SetSize matters. The
  // descender is normally negative, so subtracting it adds the part below the baseline: 800 and
  // -200 in an em of 1000, at 10 points and 75 dpi, give about 10.42 pixels.
  double TextHeight(std::u16string_view, double dpi) const override {
    std::lock_guard<std::mutex> guard(FontLock());
    if (FFace->units_per_EM == 0) return 0;
    const double pixelsPerEm = FSize * dpi / 72.0;
    return (FFace->ascender - FFace->descender) * pixelsPerEm / FFace->units_per_EM;
  }

private:
  bool SetSize(double dpi) const {
    const auto resolution = static_cast<FT_UInt>(std::lround(dpi));
    // FreeType takes the size in 1/64 point, so 10 points are passed as 640; a width of 0 means
    // the same as the height. The size is set before each width measurement because one face
    // serves every resolution.
    return FFt.FT_Set_Char_Size(FFace, 0, static_cast<FT_F26Dot6>(std::lround(FSize * 64)), resolution, resolution) == 0;
  }
  const TLibFreeType& FFt;
  FT_Face FFace;
  double FSize;
};

// Row heights by font size in whole points, 0 to 8. GetRowHeightInPixels looks here only below
// Size20 160, and 159 / 20 = 7.95 rounds to 8, the last index.
constexpr int32_t SmallFontRowHeights[] = {105, 105, 105, 120, 135, 165, 165, 180, 180};

} // namespace

std::unique_ptr<TPlatformFont> TExcelFont::CreateFont(std::u16string_view name, TVevFontStyles style,
                                                      double sizeInPoints) {
  // Written as a negated range so that a NaN size is refused too.
  if (!(sizeInPoints > 0 && sizeInPoints < 10000)) return nullptr;
  std::lock_guard<std::mutex> guard(FontLock());
  const TFontLibraries* libraries = FontLibraries();
  if (!libraries || !libraries->Fc.FcInit() || !Library(libraries->Ft)) return nullptr;
  std::string file;
  int index = 0;
  if (!MatchFont(libraries->Fc, name, style, file, index)) return nullptr;
  FT_Face face = nullptr;
  if (libraries->Ft.FT_New_Face(Library(libraries->Ft), file.c_str(), index, &face) != 0) return nullptr;
  // The font takes over the face and closes it in its destructor.
  return std::make_unique<TFreeTypeFont>(libraries->Ft, face, sizeInPoints);
}

bool TExcelFont::HasGraphics() {
  std::lock_guard<std::mutex> guard(FontLock());
  const TFontLibraries* libraries = FontLibraries();
  if (!libraries || !libraries->Fc.FcInit() || !Library(libraries->Ft)) return false;
  std::string file;
  int index = 0;
  // Asks for the generic family only; the file found is not opened, so CreateFont can still give
  // null for it.
  return MatchFont(libraries->Fc, u"sans-serif", TVevFontStyles::None, file, index);
}

TVevFontStyles TExcelFont::ConvertFontStyle(const TVevFont& font) {
  return font.Style & (TVevFontStyles::Bold | TVevFontStyles::Italic);
}

int32_t TExcelMetrics::DefColWidthAdapt(int32_t width) {
  // The formula would give 2352 for 8 and 2910 for 10, so these two widths need cases of their
  // own.
  if (width == 8) return 2340;
  if (width == 10) return 2925;
  // For 9 characters: 9.43 × 279.04 = 2631.35, stored as 2631. InverseDefColWidthAdapt turns 2631
  // back into 8.999, which rounds to 9.
  return RoundToInt((width + 0.43) * 256 * 1.09);
}

int32_t TExcelMetrics::InverseDefColWidthAdapt(int32_t width) {
  if (width == 2340) return 8;
  if (width == 2925) return 10;
  return RoundToInt(width / 256.0 / 1.09 - 0.43);
}

double TExcelMetrics::GetFont0Width(const IRowColSize& sizes, bool scaled) {
  const int32_t screenScaling = sizes.Get_ScreenScaling();
  const double scale = scaled ? screenScaling / 100.0 : 1.0;
  const TVevFont font = sizes.GetDefaultFont();
  // The fixed 7 pixels hold at scale 1 only: a scaled request at 150 percent goes on to the cache
  // or to measuring, even for Arial 10.
  if (scale == 1.0 && font.Style == TVevFontStyles::None &&
      ((font.Size20 == 200 && SameName(font.Name, u"Arial")) || (font.Size20 == 220 && SameName(font.Name, u"Calibri"))))
    return 7.0 * scale;
  const TCachedFontWidth cached = sizes.GetCachedFont0();
  // One cache entry holds both widths, so a scaled and an unscaled request share a single
  // measurement.
  if (cached.IsFont(font, screenScaling)) return scaled ? cached.ScaledFont0Width : cached.Font0Width;

  const std::unique_ptr<TPlatformFont> platformFont =
      TExcelFont::CreateFont(font.Name, TExcelFont::ConvertFontStyle(font), font.Size20 / 20.0);
  if (!platformFont) return 7.0 * scale; // no font service: the standard width
  // 100 percent is 96 dpi, 125 percent is 120; 110 percent gives 105.6 and is rounded to 106.
  const double dpi = std::nearbyint(screenScaling * 0.96);
  TCachedFontWidth measured;
  measured.SpaceWidth = platformFont->TextWidth(u" ", dpi);
  // Rounded to whole pixels, so a narrow "0" can become 0; the check below catches that before
  // ColMult divides by it.
  measured.Font0Width = RoundToInt(platformFont->TextWidth(u"0", 96));
  measured.ScaledFont0Width = dpi == 96 ? measured.Font0Width : RoundToInt(platformFont->TextWidth(u"0", dpi));
  // A font without a usable "0" would make every column infinitely wide.
  if (measured.Font0Width <= 0 || measured.ScaledFont0Width <= 0) return 7.0 * scale;
  measured.FontName = font.Name;
  measured.FontSize20 = font.Size20;
  measured.FontStyle = font.Style;
  measured.ScreenScaling = screenScaling;
  // Reached only with usable widths: the fallbacks above return without caching, so the next call
  // tries to measure again. The cast requires that the sizes object itself was not created const.
  const_cast<IRowColSize&>(sizes).SetCachedFont0(measured);
  return scaled ? measured.ScaledFont0Width : measured.Font0Width;
}

double TExcelMetrics::FmlaMult(const IRowColSize& sizes) { return sizes.Get_ShowFormulaText() ? 0.5 : 1.0; }

// With a "0" of 7 pixels this is 256 / 7 = 36.57, so a column of width 2340 takes about 64 pixels.
// Showing formulas halves the factor and so doubles the pixels.
double TExcelMetrics::ColMult(const IRowColSize& sizes) { return 256.0 * FmlaMult(sizes) / GetFont0Width(sizes); }

double TExcelMetrics::ColMultDisplay(const IRowColSize& sizes) {
  // For a "0" of 7 pixels the two sevens cancel, leaving 33.358 times the width correction; a
  // wider "0" lowers the factor in proportion.
  return 33.358 * 7 * FmlaMult(sizes) / GetFont0Width(sizes) * sizes.Get_WidthCorrection();
}

double TExcelMetrics::RowMultDisplay(const IRowColSize& sizes) { return sizes.Get_HeightCorrection() * 14.83; }

int32_t TExcelMetrics::GetRowHeightInPixels(const TVevFont& font) {
  if (font.Size20 < 160) {
    // Ties go to the even size: Size20 130 is 6.5 points and uses entry 6, a height of 165.
    const int32_t index = RoundToInt(font.Size20 / 20.0);
    return SmallFontRowHeights[index < 0 ? 0 : index];
  }
  if (font.Size20 == 200 && font.Style == TVevFontStyles::None &&
      (SameName(font.Name, u"Arial") || SameName(font.Name, u"Times New Roman")))
    return 255;
  const std::unique_ptr<TPlatformFont> platformFont =
      TExcelFont::CreateFont(font.Name, TExcelFont::ConvertFontStyle(font), font.Size20 / 20.0);
  // Without a platform font the line height is taken as 1.2 times the size in pixels at 75 dpi: 11
  // points give 13.75.
  const double height = platformFont ? platformFont->TextHeight(u"Mg", 75) : font.Size20 / 20.0 * 75 / 72 * 1.2;
  // The fraction is cut off, not rounded: 13.75 gives 291.96 and so 291.
  return static_cast<int32_t>(std::trunc(20.87 * height + 5.0));
}

} // namespace sarvex
