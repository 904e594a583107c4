/*
 * Builds workbook colours of four kinds, turns them into screen colours and palette indexes, and
 * compares and hashes them. The factories fill the fields of one kind, and later methods branch on
 * FColorType to choose which field counts. Colours enter through FromArgb, FromIndex, FromTheme or
 * the BIFF8 readers; they leave through ToColor, GetBiff8ColorIndex or GetPxlColorIndex, which ask
 * the workbook for its theme and palette. The byte readers check their range before touching data.
 * TColorIndexCache keeps the result of one index lookup and checks it against the current workbook
 * before it is used again.
 */
#include "sarvex/core/ExcelColor.h"

#include <cmath>
#include <cstring>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/SarvexTrace.h"
#include "sarvex/core/VevMath.h"
#include "sarvex/core/VevMessages.h"

namespace sarvex {

namespace {

// Indexed by the numeric value of TColorType, so the order here must follow that enum.
constexpr const char16_t* ExcelColorKindNames[] = {u"Automatic", u"RGB", u"Theme", u"Indexed"};

// A value outside the enum gives an empty name, so building an error message cannot read past the
// table.
std::u16string KindName(TColorType kind) {
  const auto i = static_cast<int32_t>(kind);
  return i >= 0 && i < 4 ? ExcelColorKindNames[i] : std::u16string();
}

// Tints are kept within -1..1; a tint that is not a number (a corrupt file) counts as none.
double ClampTint(double t) { return std::isnan(t) ? 0 : THSLColor::CheckBoundsTint(t); }

// Shared by CompareTo and GetHashCode: both must round to the same 8 decimals, or equal colours
// could hash differently.
double RoundedTint(double t) { return VevMath::Round(t, 8); }

// Kinds with no case of their own, such as None and ChartNeutral, come out black.
TUIColor AutomaticKindColor(TAutomaticColor kind) {
  switch (kind) {
  case TAutomaticColor::DefaultBackground:
  case TAutomaticColor::ChartBackground: return TDrawingColor::GetSystemColor(TSystemColor::window);
  case TAutomaticColor::Font:
  case TAutomaticColor::DefaultForeground:
  case TAutomaticColor::ChartForeground: return TDrawingColor::GetSystemColor(TSystemColor::windowText);
  case TAutomaticColor::TooltipText: return TDrawingColor::GetSystemColor(TSystemColor::infoText);
  case TAutomaticColor::SheetTab: return TDrawingColor::GetSystemColor(TSystemColor::windowFrame);
  default: return TUIColor::FromArgb(0, 0, 0);
  }
}

// Checked little-endian reads of an extended colour.
void CheckRead(std::span<const uint8_t> data, int32_t offset, size_t size) {
  // The offset is tested against the size before the subtraction, because the unsigned difference
  // would otherwise wrap to a huge number and let the read through.
  if (offset < 0 || static_cast<size_t>(offset) > data.size() || data.size() - static_cast<size_t>(offset) < size)
    TVevMessages::ThrowException(VevErr::ReadPastEndOfStream);
}
uint8_t ReadByte(std::span<const uint8_t> data, int32_t offset) {
  CheckRead(data, offset, 1);
  return data[static_cast<size_t>(offset)];
}
uint16_t ReadUInt16(std::span<const uint8_t> data, int32_t offset) {
  CheckRead(data, offset, 2);
  const size_t p = static_cast<size_t>(offset);
  return static_cast<uint16_t>(data[p] | (data[p + 1] << 8));
}
double ReadDouble(std::span<const uint8_t> data, int32_t offset) {
  CheckRead(data, offset, 8);
  uint64_t bits = 0;
  // The value is put together byte by byte from the lowest up, so the result does not depend on
  // the byte order of the machine; memcpy then reinterprets the bits without breaking aliasing
  // rules.
  for (size_t i = 0; i < 8; ++i) bits |= uint64_t(data[static_cast<size_t>(offset) + i]) << (8 * i);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

} // namespace

// The result has 2 + 4 * 56 = 226 bytes. The count fits in one byte, so its high byte is a plain
// 0; entry 3, 0xFF0000, is written as FF 00 00 00.
std::vector<uint8_t> StandardPaletteRecordData() {
  std::vector<uint8_t> data;
  data.reserve(2 + 4 * DefaultColorPalette.size());
  data.push_back(static_cast<uint8_t>(DefaultColorPalette.size()));
  data.push_back(0);
  for (uint32_t rgb : DefaultColorPalette) {
    data.push_back(static_cast<uint8_t>(rgb >> 16));
    data.push_back(static_cast<uint8_t>(rgb >> 8));
    data.push_back(static_cast<uint8_t>(rgb));
    data.push_back(0);
  }
  return data;
}

int32_t NearestLabIndex(std::span<const TLabColor> palette, const TLabColor& color) {
  int32_t best = 1;
  double bestDistance = 0;
  for (size_t i = 0; i < palette.size(); ++i) {
    const double d = color.DistanceSquared(palette[i]);
    // The first entry is taken whatever its distance, which gives bestDistance its starting value;
    // the strict comparison is what keeps the lower index on a tie.
    if (i == 0 || d < bestDistance) {
      best = static_cast<int32_t>(i + 1);
      bestDistance = d;
    }
    if (d == 0) break;
  }
  return best;
}

// ---- Factories ----

TExcelColor::TExcelColor(TUIColor color) { *this = FromArgb(static_cast<int64_t>(color.ToArgb())); }

// Just the low 32 bits of argb are kept, alpha included. The index and theme get filler values,
// which comparison and hashing ignore for an RGB colour.
TExcelColor TExcelColor::FromArgb(int64_t argb, double tint) {
  TExcelColor c;
  c.FColorType = TColorType::RGB;
  c.FRGB = static_cast<uint32_t>(argb);
  c.FIndex = -9;
  c.FTheme = TThemeColor::None;
  c.FTint = ClampTint(tint);
  return c;
}

TExcelColor TExcelColor::FromArgb(uint8_t r, uint8_t g, uint8_t b, double tint) {
  return FromArgb(static_cast<int64_t>(0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b), tint);
}

// An index outside the palette becomes an automatic colour instead of an error. With 56 entries,
// index 57 becomes BIFF8 index 64 (0x40), the default foreground, and 58 becomes the default
// background; 0 matches no kind and gives None.
TExcelColor TExcelColor::FromIndex(int32_t index, double tint) {
  TExcelColor c;
  c.FRGB = 0xFFFFFFFFu;
  c.FTheme = TThemeColor::None;
  c.FIndex = index;
  c.FTint = ClampTint(tint);
  if (index >= 1 && index <= TExcelFile::ColorPaletteCount) {
    c.FColorType = TColorType::Indexed;
  } else {
    c.FColorType = TColorType::Automatic;
    // Widened to 64 bits because adding 7 to an index near INT32_MAX would overflow.
    const int64_t biff = int64_t(index) + 7;
    c.FAutomaticType = biff >= INT32_MIN && biff <= INT32_MAX ? GetAutomaticTypeFromIndex(static_cast<int32_t>(biff))
                                                              : TAutomaticColor::None;
  }
  return c;
}

TExcelColor TExcelColor::FromTheme(TThemeColor theme, double tint) {
  const auto slot = static_cast<int32_t>(theme);
  // TThemeColor::None is -1, so it is refused here like any other value outside the twelve slots.
  if (slot < 0 || slot > 11) TVevMessages::ThrowException(VevErr::ColorNotEnumMember, {u"Theme"});
  TExcelColor c;
  c.FColorType = TColorType::Theme;
  c.FRGB = 0xFFFFFFFFu;
  c.FIndex = -9;
  c.FTheme = theme;
  c.FTint = ClampTint(tint);
  return c;
}

TExcelColor TExcelColor::FromAutomatic(TAutomaticColor kind) {
  TExcelColor c;
  c.FAutomaticType = kind;
  c.FRGB = 0xFFFFFFFFu;
  c.FIndex = -9;
  c.FTheme = TThemeColor::None;
  return c;
}

TExcelColor TExcelColor::Automatic() { return FromAutomatic(TAutomaticColor::None); }

// Takes the raw BIFF8 number, not the 1-based palette index. GetAutomaticColorIndex maps the kinds
// back, so the two tables must change together.
TAutomaticColor TExcelColor::GetAutomaticTypeFromIndex(int32_t biffIndex) {
  switch (biffIndex) {
  case 0x40: return TAutomaticColor::DefaultForeground;
  case 0x41: return TAutomaticColor::DefaultBackground;
  case 0x4D: return TAutomaticColor::ChartForeground;
  case 0x4E: return TAutomaticColor::ChartBackground;
  case 0x4F: return TAutomaticColor::ChartNeutral;
  case 0x51: return TAutomaticColor::TooltipText;
  case 0x7F: return TAutomaticColor::SheetTab;
  case 0x7FFF: return TAutomaticColor::Font;
  default: return TAutomaticColor::None;
  }
}

// The mask keeps 15 bits, enough for 0x7FFF, the automatic font colour. Values up to 63 are stored
// less 7: 8 becomes entry 1, while 0 to 7 become -7 to 0. Those low values are kept as they are so
// that GetBiff8ColorIndex can write the same number back.
TExcelColor TExcelColor::FromBiff8ColorIndex(int64_t index) {
  const auto i = static_cast<int32_t>(index & 0x7FFF);
  if (i <= 63) {
    TExcelColor c;
    c.FColorType = TColorType::Indexed;
    c.FRGB = 0xFFFFFFFFu;
    c.FTheme = TThemeColor::None;
    c.FIndex = i - 7;
    return c;
  }
  const TAutomaticColor kind = GetAutomaticTypeFromIndex(i);
  return kind != TAutomaticColor::None ? FromAutomatic(kind) : Automatic();
}

// Type at byte 0, tint at 2 and value at 4; the -1 asks for the type to be read from the data.
TExcelColor TExcelColor::FromBiff8(std::span<const uint8_t> data) { return FromBiff8(data, 0, 2, -1, true, 4, 4); }

// A colorType of 0 or more replaces the type in the data, and typeOffset is then not used. The
// tint is read for every type, so its bytes must be present even where the result carries no tint.
TExcelColor TExcelColor::FromBiff8(std::span<const uint8_t> data, int32_t typeOffset, int32_t tintOffset,
                                   int32_t colorType, bool tintIsInt16, int32_t valueOffset, int32_t rgbOffset) {
  const int32_t type = colorType >= 0 ? colorType : ReadUInt16(data, typeOffset);
  // A 16-bit tint is a fraction of 32767: 16384 gives about 0.5. The lowest value, -32768, lands
  // just below -1 and is pulled back on the next line.
  double tint = tintIsInt16 ? static_cast<int16_t>(ReadUInt16(data, tintOffset)) / 32767.0 : ReadDouble(data, tintOffset);
  if (tint < -1) tint = -1;
  switch (type) {
  case 0: return Automatic();
  case 1: return FromBiff8ColorIndex(ReadByte(data, valueOffset));
  case 2: {
    // All four bytes must be there, though the fourth is not used: the colour is made opaque.
    CheckRead(data, rgbOffset, 4);
    const size_t p = static_cast<size_t>(rgbOffset);
    return FromArgb(data[p], data[p + 1], data[p + 2], tint);
  }
  case 3: {
    const int32_t theme = ReadByte(data, valueOffset);
    // A theme has twelve colours; a file that names another one gets the automatic colour.
    if (theme > 11) {
      TSarvexTrace::Write(std::make_unique<TSarvexErrorInfo>(
          SarvexError::RecoveryInvalidRecordProperty,
          u"A colour names theme colour " + Convert::ToString(int64_t{theme}) +
              u", and a theme has 12 (0 to 11); it was read as the automatic colour."));
      return Automatic();
    }
    return FromTheme(static_cast<TThemeColor>(theme), tint);
  }
  default: return Automatic();
  }
}

// ---- Properties ----

void TExcelColor::RaiseWrongKind(const char16_t* property, TColorType required) const {
  // The message names the property asked for, the kind this colour has and the kind the property
  // needs, so callers should test ColorType() first.
  TVevMessages::ThrowException(VevErr::ColorPropertyOfOtherKind,
                               {std::u16string(u"TExcelColor.") + property, KindName(FColorType), KindName(required)});
}

uint32_t TExcelColor::RGB() const {
  if (FColorType != TColorType::RGB) RaiseWrongKind(u"RGB", TColorType::RGB);
  return FRGB;
}

int32_t TExcelColor::Index() const {
  if (FColorType != TColorType::Indexed) RaiseWrongKind(u"Index", TColorType::Indexed);
  // Stored values -7 to 0 come from BIFF8 indexes 0 to 7, which stand for the same entries as 8 to
  // 15. Adding 8 gives the palette entry: BIFF8 0 is stored as -7 and reads as 1, just as BIFF8 8
  // does.
  return FIndex < 1 ? FIndex + 8 : FIndex;
}

TThemeColor TExcelColor::Theme() const {
  if (FColorType != TColorType::Theme) RaiseWrongKind(u"Theme", TColorType::Theme);
  return FTheme;
}

TAutomaticColor TExcelColor::AutomaticFillType() const {
  if (FColorType != TColorType::Automatic) RaiseWrongKind(u"Automatic", TColorType::Automatic);
  return FAutomaticType;
}

// ---- Conversions ----

TUIColor TExcelColor::ApplyTint(TUIColor color) const {
  // Without a tint the colour skips the trip through HSL and back, and so comes out exactly as it
  // went in.
  if (FTint == 0) return color;
  const THSLColor hsl = THSLColor::Create(color);
  return THSLColor::Create(hsl.Hue, hsl.Saturation, THSLColor::ApplyTint(hsl.Lightness, FTint));
}

// A non-empty automaticColor replaces the system colour of an automatic colour, and is tinted too.
// Theme and indexed colours need the workbook and give the empty colour without one; RGB values
// are made opaque whatever alpha they hold.
TUIColor TExcelColor::ToColor(TExcelFile* workbook, TUIColor automaticColor) const {
  if (!automaticColor.IsEmpty() && Get_IsAutomatic()) return ApplyTint(automaticColor);
  TUIColor c;
  switch (FColorType) {
  case TColorType::RGB: c = TUIColor::FromArgb(FRGB | 0xFF000000u); break;
  case TColorType::Automatic: c = AutomaticKindColor(FAutomaticType); break;
  case TColorType::Theme:
    if (!workbook) return TUIColor::Empty();
    c = workbook->GetColorTheme(FTheme).ToColor(workbook);
    break;
  case TColorType::Indexed:
    if (!workbook) return TUIColor::Empty();
    c = workbook->GetColorPalette(Index());
    break;
  default: c = automaticColor; break;
  }
  return ApplyTint(c);
}

// The RGB or theme colour resolved and tinted, as the nearest-entry search sees it.
TUIColor TExcelColor::TintedResolved(TExcelFile* workbook) const {
  // Meant for RGB and theme colours only: any other kind would be looked up as a theme slot. The
  // workbook is used unchecked for a theme, so callers return early when it is null.
  if (FColorType == TColorType::RGB) return ApplyTint(TUIColor::FromArgb(FRGB | 0xFF000000u));
  return ApplyTint(workbook->GetColorTheme(FTheme).ToColor(workbook));
}

int32_t TExcelColor::GetAutomaticColorIndex(TAutomaticColor automaticKind) const {
  // The colour's own kind wins; the caller's kind counts only when the colour has none.
  const TAutomaticColor kind = FAutomaticType == TAutomaticColor::None ? automaticKind : FAutomaticType;
  switch (kind) {
  case TAutomaticColor::DefaultForeground: return 0x40;
  case TAutomaticColor::DefaultBackground: return 0x41;
  case TAutomaticColor::ChartForeground: return 0x4D;
  case TAutomaticColor::ChartBackground: return 0x4E;
  case TAutomaticColor::ChartNeutral: return 0x4F;
  case TAutomaticColor::TooltipText: return 0x51;
  case TAutomaticColor::SheetTab: return 0x7F;
  default: return 0x7FFF;
  }
}

// RGB and theme colours are matched to the nearest palette entry after tinting, and 7 is added to
// the 1-based result, so entry 1 gives 8. An indexed colour uses the stored FIndex rather than
// Index(), which keeps BIFF8 indexes 0 to 7 unchanged.
int32_t TExcelColor::GetBiff8ColorIndex(TExcelFile* workbook, TAutomaticColor automaticKind) const {
  switch (FColorType) {
  case TColorType::Automatic: return GetAutomaticColorIndex(automaticKind);
  case TColorType::RGB:
  case TColorType::Theme:
    if (!workbook) return 0x00FFFFFF;
    return workbook->NearestColorIndex(TintedResolved(workbook)) + 7;
  case TColorType::Indexed: return FIndex + 7;
  }
  return 1;
}

int32_t TExcelColor::GetBiff8ColorIndex(TExcelFile* workbook, TAutomaticColor automaticKind,
                                        TColorIndexCache& cache) const {
  if (!workbook) return 0x00FFFFFF;
  if (cache.ColorIsValid(*this, workbook)) return cache.CachedIndex + 7;
  const int32_t r = GetBiff8ColorIndex(workbook, automaticKind);
  cache.CachedColor = *this;
  cache.PaletteVersion = workbook->GetColorPaletteVersion();
  cache.CachedArgb = ToColor(workbook).ToArgb();
  // Stored less 7, so an automatic colour lands outside the palette (0x40 gives 57) and
  // ColorIsValid turns it down; such colours are worked out anew on each call.
  cache.CachedIndex = r - 7;
  if (FColorType == TColorType::Theme) cache.CachedThemeColor = workbook->GetColorTheme(FTheme);
  return r;
}

// The cached index holds only while the palette version, the colour and the palette entry all
// still agree. A zeroed record passes the range test, since index 0 maps to 8, so the other tests
// decide about it.
bool TColorIndexCache::ColorIsValid(const TExcelColor& color, TExcelFile* workbook) const {
  if (!workbook || workbook->GetColorPaletteVersion() != PaletteVersion) return false;
  const int32_t i = CachedIndex < 1 ? CachedIndex + 8 : CachedIndex;
  if (i < 1 || i > TExcelFile::ColorPaletteCount) return false;
  if (!(CachedColor == color)) return false;
  // Equal theme colours name the same slot, but the slot itself may have been given another colour
  // since, so its content is compared as well.
  if (color.ColorType() == TColorType::Theme && !(workbook->GetColorTheme(color.Theme()) == CachedThemeColor))
    return false;
  // CachedArgb is the tinted colour itself, not the entry found for it. A colour that was merely
  // near an entry therefore fails here and is searched again.
  return workbook->GetColorPalette(i).ToArgb() == CachedArgb;
}

// The index is 0-based here: palette entry 1 gives 0 and entry 56 gives 55, while 255 stands for
// automatic.
uint8_t TExcelColor::GetPxlColorIndex(TExcelFile* workbook) const {
  switch (FColorType) {
  case TColorType::Automatic: return 255;
  case TColorType::RGB:
  case TColorType::Theme:
    if (!workbook) return 0;
    return static_cast<uint8_t>(workbook->NearestColorIndex(TintedResolved(workbook)) - 1);
  case TColorType::Indexed: return static_cast<uint8_t>(Index() - 1);
  }
  return 255;
}

// An index has meaning only with its own palette. If both workbooks hold the same colour at that
// entry the index is kept; otherwise the source entry is turned into an RGB value. Other kinds,
// theme colours among them, are returned as they are.
TExcelColor TExcelColor::Copy(TExcelFile* sourceWorkbook, TExcelFile* targetWorkbook) const {
  if (FColorType != TColorType::Indexed || !sourceWorkbook || !targetWorkbook) return *this;
  const TUIColor source = sourceWorkbook->GetColorPalette(Index());
  if (source.ToArgb() == targetWorkbook->GetColorPalette(Index()).ToArgb()) return *this;
  return FromArgb(static_cast<int64_t>(source.ToArgb()));
}

// ---- Comparison ----

int32_t TExcelColor::CompareTo(const TExcelColor& other) const {
  // Orders by kind, then rounded tint, then the one field that belongs to the kind. Tints 0.5 and
  // 0.500000001 count as equal, and leftover values in the other fields have no effect.
  if (int32_t r = CompareToValues(static_cast<int32_t>(FColorType), static_cast<int32_t>(other.FColorType))) return r;
  // Equal tints round alike: only different ones pay for the rounding.
  if (FTint != other.FTint)
    if (int32_t r = CompareToValues(RoundedTint(FTint), RoundedTint(other.FTint))) return r;
  switch (FColorType) {
  case TColorType::Automatic:
    return CompareToValues(static_cast<int32_t>(FAutomaticType), static_cast<int32_t>(other.FAutomaticType));
  // Compared as unsigned numbers with alpha in the top byte, so two colours that differ in alpha
  // alone are not equal.
  case TColorType::RGB: return FRGB < other.FRGB ? -1 : FRGB > other.FRGB ? 1 : 0;
  case TColorType::Theme: return CompareToValues(static_cast<int32_t>(FTheme), static_cast<int32_t>(other.FTheme));
  case TColorType::Indexed: return CompareToValues(FIndex, other.FIndex);
  }
  return 0;
}

// Hashes the same fields that CompareTo looks at, with the same rounding; a field added to one
// must be added to the other.
int32_t TExcelColor::GetHashCode() const {
  const int32_t kind = static_cast<int32_t>(FColorType);
  const double tint = RoundedTint(FTint);
  switch (FColorType) {
  case TColorType::Automatic: return HashCoder::GetHashObj({kind, static_cast<int32_t>(FAutomaticType), tint});
  case TColorType::RGB: return HashCoder::GetHashObj({kind, static_cast<int64_t>(FRGB), tint});
  case TColorType::Theme: return HashCoder::GetHashObj({kind, static_cast<int32_t>(FTheme), tint});
  case TColorType::Indexed: return HashCoder::GetHashObj({kind, FIndex, tint});
  }
  return HashCoder::GetHashObj({kind});
}

bool TExcelColor::EqualsAutomaticIsSame(const TExcelColor& a, const TExcelColor& b) {
  if (a.Get_IsAutomatic() && b.Get_IsAutomatic()) return true;
  return a == b;
}

// Every automatic colour gets the same fixed hash, as EqualsAutomaticIsSame requires. Use the two
// together: GetHashCode would tell automatic kinds apart.
int32_t TExcelColor::GetHashCodeAutomaticIsSame() const { return Get_IsAutomatic() ? 6473 : GetHashCode(); }

} // namespace sarvex
