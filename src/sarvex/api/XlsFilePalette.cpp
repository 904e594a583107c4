// The palette and the theme colours of the workbook object.
#include "sarvex/api/XlsFile.h"

#include <cmath>

#include "sarvex/records/PaletteRecord.h"
#include "sarvex/records/ThemeRecord.h"
#include "sarvex/records/XFRecordList.h"
#include "sarvex/styles/Theme.h"
#include "sarvex/styles/ThemeColorScheme.h"
#include "sarvex/styles/ThemeFont.h"
#include "sarvex/styles/ThemeFontScheme.h"
#include "sarvex/workbook/WorkbookGlobals.h"

namespace sarvex {

namespace {

// This is a reference into the workbook's own theme, not a copy. Whoever changes something through
// it must call InvalidateData on the theme record afterwards.
TThemeColorScheme& ColorScheme(TWorkbookGlobals& g) { return *g.Get_Theme()->Get_Elements()->Get_ColorScheme(); }
TThemeFontScheme& FontScheme(TWorkbookGlobals& g) { return *g.Get_Theme()->Get_Elements()->Get_FontScheme(); }

// A copy of the whole theme, its name and version included, so that a theme read and put back
// stays the standard one.
IThemePtr CopyTheme(const TTheme& theme) {
  IThemePtr r = theme.Clone();
  r->Set_Name(theme.Get_Name());
  r->Set_ThemeVersion(theme.Get_ThemeVersion());
  return r;
}

} // namespace

// Palette indexes are 1-based in this interface and 0-based in the globals, hence the shift here
// and in the setter.
TUIColor TXlsFile::GetColorPalette(int32_t index) {
  CheckRange(index, 1, ColorPaletteCount, TVevParam::Index);
  return Globals().GetRgbColorPalette(index - 1);
}

void TXlsFile::SetColorPalette(int32_t index, TUIColor value) {
  CheckFileOpen();
  CheckRange(index, 1, ColorPaletteCount, TVevParam::Index);
  Globals().SetColorPalette(index - 1, value);
}

// With no list of used colours the search only reads, and the palette stays as it is.
int32_t TXlsFile::NearestColorIndex(TUIColor color) { return NearestColorIndex(color, {}); }

// Finds the palette entry for a colour and, when the caller tracks used entries, may change the
// palette to hold that colour exactly. The list is indexed by the 1-based palette index, so it
// needs ColorPaletteCount + 1 places to offer every entry; one of 10 places offers at most entries
// 3 to 9. Pass the same list to successive calls, or an entry set for one colour can be
// overwritten for the next.
int32_t TXlsFile::NearestColorIndex(TUIColor color, std::span<bool> usedColors) {
  TWorkbookGlobals& g = Globals();
  const TLabColor wanted(color);
  // Distances are taken in Lab space, where they follow perceived difference better than in RGB.
  // The square is enough for comparing.
  const auto distance = [&](int32_t i) { return wanted.DistanceSquared(TLabColor(g.GetRgbColorPalette(i - 1))); };
  const auto mark = [&](int32_t i) {
    if (i >= 0 && static_cast<size_t>(i) < usedColors.size()) usedColors[static_cast<size_t>(i)] = true;
  };
  int32_t nearest = 1;
  double best = -1;
  for (int32_t i = 1; i <= ColorPaletteCount; ++i) {
    const double d = distance(i);
    if (best < 0 || d < best) {
      best = d;
      nearest = i;
    }
    // An exact match wins at once, even if it is already marked as used, since sharing it changes
    // nothing.
    if (d == 0) {
      mark(i);
      return i;
    }
  }
  if (usedColors.empty()) return nearest;

  // Entry 0 is no colour; 1 and 2 (black and white) are never given away.
  for (int32_t i = 0; i < 3; ++i) mark(i);
  int32_t free = -1;
  double freeBest = -1;
  for (int32_t i = 1; i <= ColorPaletteCount && static_cast<size_t>(i) < usedColors.size(); ++i) {
    if (usedColors[static_cast<size_t>(i)]) continue;
    const double d = distance(i);
    if (d == 0) {
      mark(i);
      return i;
    }
    if (freeBest < 0 || d < freeBest) {
      freeBest = d;
      free = i;
    }
  }
  // The closest unused entry is overwritten with the wanted colour and marked, so the result is
  // exact and later calls leave it alone.
  if (free > 0) {
    SetColorPalette(free, color);
    mark(free);
    return free;
  }
  // With no unused entry left the palette is not touched, and the closest colour from the first
  // pass has to do.
  mark(nearest);
  return nearest;
}

bool TXlsFile::PaletteContainsColor(const TExcelColor& color) { return Globals().PaletteContainsColor(color.ToColor(this)); }

void TXlsFile::OptimizeColorPalette() {
  TWorkbookGlobals& g = Globals();
  g.CellXF->OptimizeColorPalette(ColorPaletteCount, XFGlobals(), *this);
}

int32_t TXlsFile::GetColorPaletteVersion() {
  TWorkbookGlobals& g = Globals();
  // A workbook without a palette record reports 0.
  return g.Palette ? g.Palette->Get_Version() : 0;
}

TDrawingColor TXlsFile::GetColorTheme(TThemeColor theme) { return ColorScheme(Globals()).Get_Item(theme); }

void TXlsFile::SetColorTheme(TThemeColor theme, const TDrawingColor& value) {
  CheckFileOpen();
  TWorkbookGlobals& g = Globals();
  ColorScheme(g).Set_Item(theme, value);
  g.Theme->InvalidateData();
}

// Picks the theme colour nearest in hue and saturation and leaves the difference in lightness to
// the tint. Of equally near colours the one with the smaller tint wins: after distance 0.1 with
// tint 0.5, another at 0.1 with tint -0.3 replaces it, but one at 0.2 with tint 0 does not.
TThemeColor TXlsFile::NearestColorTheme(TUIColor value, double& tint) {
  TWorkbookGlobals& g = Globals();
  const THSLColor wanted(value);
  TThemeColor result = TThemeColor::dk1;
  double bestDistance = -1, bestAbsTint = 2;
  tint = 0;
  for (int32_t i = 0; i <= 11; ++i) {
    const auto theme = static_cast<TThemeColor>(i);
    const THSLColor candidate(ColorScheme(g).Get_Item(theme).ToColor(this));
    const double d = THSLColor::DistanceSquared(candidate.Hue, candidate.Saturation, wanted.Hue, wanted.Saturation);
    if (bestDistance >= 0 && d > bestDistance) continue;
    const double t = THSLColor::GetTint(candidate.Lightness, wanted.Lightness);
    // The negative start value lets the first colour in unconditionally, so result and tint always
    // belong to the same candidate.
    if (bestDistance < 0 || d < bestDistance || std::abs(t) < bestAbsTint) {
      result = theme;
      bestDistance = d;
      bestAbsTint = std::abs(t);
      tint = t;
    }
    // Distance and tint both zero is an exact match that no later colour can beat.
    if (bestDistance == 0 && tint == 0) break;
  }
  return result;
}

// The pointer leads into the workbook's theme, so the caller must not delete it. A scheme other
// than major or minor gives null.
TCoreThemeFont* TXlsFile::GetThemeFont(TFontScheme scheme) {
  TThemeFontScheme& fonts = FontScheme(Globals());
  switch (scheme) {
  case TFontScheme::Major: return fonts.Get_MajorFont();
  case TFontScheme::Minor: return fonts.Get_MinorFont();
  default: return nullptr;
  }
}

void TXlsFile::SetThemeFont(TFontScheme scheme, const TThemeFont& font) {
  CheckFileOpen();
  TWorkbookGlobals& g = Globals();
  switch (scheme) {
  // The scheme gets its own clone, so later changes to the caller's font do not reach the
  // workbook.
  case TFontScheme::Major: FontScheme(g).Set_MajorFont(font.Clone()); break;
  case TFontScheme::Minor: FontScheme(g).Set_MinorFont(font.Clone()); break;
  default: return; // a font outside the scheme has no theme entry
  }
  g.Theme->InvalidateData();
}

// Changes to this copy take effect only when it is handed back through SetTheme.
std::shared_ptr<TTheme> TXlsFile::GetTheme() { return CopyTheme(*Globals().Get_Theme()); }

// This one is shared with the workbook, so a change to it is a change to the workbook's theme,
// made without the InvalidateData call that the setters here add.
std::shared_ptr<TTheme> TXlsFile::GetThemeNoClone() { return Globals().Get_Theme(); }

void TXlsFile::SetTheme(const TTheme& theme) {
  CheckFileOpen();
  TWorkbookGlobals& g = Globals();
  // The theme is replaced as a whole by a copy, and the caller's object stays independent.
  g.Theme->Theme = CopyTheme(theme);
  g.Theme->InvalidateData();
}

} // namespace sarvex
