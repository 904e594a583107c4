#pragma once
// How a sheet tells its sizes to the code that turns cell anchors into positions: row heights,
// column widths, default sizes and font, and the measured width of the default font, cached.
#include <cstdint>
#include <string>

#include "sarvex/core/Hashing.h"
#include "sarvex/core/SarvexObject.h"
#include "sarvex/core/VevFont.h"

namespace sarvex {

// The widths of the default font measured for one font and screen scaling.
struct TCachedFontWidth {
  // Width of "0" at 96 dots per inch, rounded.
  double Font0Width = 0;
  // Width of "0" at the scaled resolution, rounded.
  double ScaledFont0Width = 0;
  // Width of a space at the scaled resolution.
  double SpaceWidth = 0;
  std::u16string FontName;
  int32_t FontSize20 = 0;
  TVevFontStyles FontStyle{};
  int32_t ScreenScaling = 0;
  bool operator==(const TCachedFontWidth&) const = default;
  // Measured for this font (name ignoring case, size, style) and scaling.
  bool IsFont(const TVevFont& font, int32_t screenScaling) const {
    return FontSize20 == font.Size20 && FontStyle == font.Style && ScreenScaling == screenScaling &&
           !FontName.empty() && LowerCaseForHash(FontName) == LowerCaseForHash(font.Name);
  }
};

// Rows and columns are 1-based.
class IRowColSize : public TRefCountObject {
public:
  // In twentieths of a point.
  virtual int32_t DefaultRowHeightVisual(bool flag) const = 0;
  virtual bool IsEmptyRow(int32_t row) const = 0;
  virtual int32_t GetRowHeight(int32_t row, bool hiddenIsZero) const = 0;
  // In 1/256 of a character.
  virtual int32_t GetColWidth(int32_t col, bool hiddenIsZero) const = 0;
  virtual TCachedFontWidth GetCachedFont0() const = 0;
  virtual void SetCachedFont0(const TCachedFontWidth& value) = 0;
  virtual int32_t Get_DefaultColWidth() const = 0;
  virtual void Set_DefaultColWidth(int32_t value) = 0;
  virtual bool Get_ShowFormulaText() const = 0;
  virtual void Set_ShowFormulaText(bool value) = 0;
  virtual TVevFont GetDefaultFont() const = 0;
  virtual double Get_WidthCorrection() const = 0;
  virtual void Set_WidthCorrection(double value) = 0;
  virtual double Get_HeightCorrection() const = 0;
  virtual void Set_HeightCorrection(double value) = 0;
  virtual int32_t Get_ScreenScaling() const = 0;
  virtual void Set_ScreenScaling(int32_t value) = 0;
};

} // namespace sarvex
