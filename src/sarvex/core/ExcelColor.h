#pragma once
// The colour of the workbook model, kept the way the spreadsheet file formats keep it: an
// automatic colour, an RGB value, an entry of the workbook's 56-colour palette or a slot of its
// theme, each with a tint. Resolving it needs the workbook, which may be absent.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sarvex/core/DrawingColor.h"
#include "sarvex/core/UIColor.h"

namespace sarvex {

class TExcelFile;

enum class TColorType : int32_t { Automatic = 0, RGB = 1, Theme = 2, Indexed = 3 };

// The system-defined colour an automatic colour stands for.
enum class TAutomaticColor : int32_t {
  None = 0,
  Font = 1,
  DefaultForeground = 2,
  DefaultBackground = 3,
  ChartForeground = 4,
  ChartBackground = 5,
  ChartNeutral = 6,
  TooltipText = 7,
  SheetTab = 8,
};

// Slots of a theme's colour scheme; None is the DrawingML placeholder colour.
enum class TThemeColor : int32_t {
  None = -1,
  lt1, dk1, lt2, dk2, accent1, accent2, accent3, accent4, accent5, accent6, hlink, folHlink
};

// Entries 1..56 of the default palette as RRGGBB; a BIFF8 colour index is the entry plus 7.
inline constexpr std::array<uint32_t, 56> DefaultColorPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Body of the standard BIFF8 PALETTE record: a 16-bit count and 56 entries of red, green, blue, 0.
std::vector<uint8_t> StandardPaletteRecordData();

// 1-based index of the entry nearest to a colour by TLabColor::DistanceSquared: ties keep the
// lower index and an exact match ends the search; an empty palette gives 1.
int32_t NearestLabIndex(std::span<const TLabColor> palette, const TLabColor& color);

struct TColorIndexCache;

class TExcelColor {
public:
  // The all-zero colour value: automatic of kind None, tint 0.
  constexpr TExcelColor() = default;
  // Kind RGB with the colour's ARGB value, tint 0.
  TExcelColor(TUIColor color);

  static TExcelColor FromArgb(int64_t argb, double tint = 0);
  static TExcelColor FromArgb(uint8_t r, uint8_t g, uint8_t b, double tint = 0);
  static TExcelColor FromIndex(int32_t index, double tint = 0);
  static TExcelColor FromTheme(TThemeColor theme, double tint = 0);
  static TExcelColor FromAutomatic(TAutomaticColor kind);
  static TExcelColor Automatic();
  static TExcelColor Get_Automatic() { return Automatic(); }
  static TExcelColor FromBiff8ColorIndex(int64_t index);
  static TAutomaticColor GetAutomaticTypeFromIndex(int32_t biffIndex);
  // The 8-byte extended colour: 16-bit type, 16-bit tint, 32-bit value.
  static TExcelColor FromBiff8(std::span<const uint8_t> data);
  static TExcelColor FromBiff8(std::span<const uint8_t> data, int32_t typeOffset, int32_t tintOffset,
                               int32_t colorType, bool tintIsInt16, int32_t valueOffset, int32_t rgbOffset);

  TColorType ColorType() const { return FColorType; }
  bool Get_IsAutomatic() const { return FColorType == TColorType::Automatic; }
  double Tint() const { return FTint; }
  uint32_t RGB() const;
  int32_t Index() const;
  TThemeColor Theme() const;
  TAutomaticColor AutomaticFillType() const;

  TUIColor ToColor(TExcelFile* workbook) const { return ToColor(workbook, TUIColor::Empty()); }
  TUIColor ToColor(TExcelFile* workbook, TUIColor automaticColor) const;
  TUIColor ApplyTint(TUIColor color) const;
  int32_t GetBiff8ColorIndex(TExcelFile* workbook, TAutomaticColor automaticKind) const;
  int32_t GetBiff8ColorIndex(TExcelFile* workbook, TAutomaticColor automaticKind, TColorIndexCache& cache) const;
  uint8_t GetPxlColorIndex(TExcelFile* workbook) const;
  int32_t GetAutomaticColorIndex(TAutomaticColor automaticKind) const;
  TExcelColor Copy(TExcelFile* sourceWorkbook, TExcelFile* targetWorkbook) const;

  int32_t CompareTo(const TExcelColor& other) const;
  bool Equals(const TExcelColor& other) const { return CompareTo(other) == 0; }
  int32_t GetHashCode() const;
  friend bool operator==(const TExcelColor& a, const TExcelColor& b) { return a.Equals(b); }
  // All automatic colours count as one colour.
  static bool EqualsAutomaticIsSame(const TExcelColor& a, const TExcelColor& b);
  int32_t GetHashCodeAutomaticIsSame() const;

private:
  [[noreturn]] void RaiseWrongKind(const char16_t* property, TColorType required) const;
  TUIColor TintedResolved(TExcelFile* workbook) const;

  TColorType FColorType = TColorType::Automatic;
  TAutomaticColor FAutomaticType = TAutomaticColor::None;
  uint32_t FRGB = 0;
  int32_t FIndex = 0;
  TThemeColor FTheme = TThemeColor::lt1;
  double FTint = 0;
};

// What a BIFF8 record writer keeps beside a colour so that repeated lookups of an exact palette
// colour need no search. Writers start with a zeroed record.
struct TColorIndexCache {
  TExcelColor CachedColor;
  uint32_t CachedArgb = 0;
  TDrawingColor CachedThemeColor;
  int32_t CachedIndex = 0;
  int32_t PaletteVersion = 0;

  bool ColorIsValid(const TExcelColor& color, TExcelFile* workbook) const;
};

} // namespace sarvex
