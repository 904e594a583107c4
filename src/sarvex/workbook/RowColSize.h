#pragma once
// The row heights, column widths and default font of one sheet as anchor computations ask for
// them (1-based rows and columns), with the corrections and screen scaling they apply.
#include <cstdint>

#include "sarvex/core/IRowColSize.h"

namespace sarvex {

class TSheet;

class RowColSize : public IRowColSize {
public:
  // The sheet is not owned.
  RowColSize(int32_t screenScaling, double heightCorrection, double widthCorrection, TSheet* sheet)
      : Sheet(sheet), HeightCorrection(heightCorrection), WidthCorrection(widthCorrection),
        ScreenScaling(screenScaling) {}

  int32_t DefaultRowHeightVisual(bool flag) const override;
  bool IsEmptyRow(int32_t row) const override;
  int32_t GetRowHeight(int32_t row, bool hiddenIsZero) const override;
  int32_t GetColWidth(int32_t col, bool hiddenIsZero) const override;
  TCachedFontWidth GetCachedFont0() const override;
  void SetCachedFont0(const TCachedFontWidth& value) override;
  int32_t Get_DefaultColWidth() const override;
  void Set_DefaultColWidth(int32_t value) override;
  // False without a window or WINDOW2.
  bool Get_ShowFormulaText() const override;
  // The sheet must have a WINDOW2.
  void Set_ShowFormulaText(bool value) override;
  // The font of cell format 0.
  TVevFont GetDefaultFont() const override;
  double Get_WidthCorrection() const override { return WidthCorrection; }
  void Set_WidthCorrection(double value) override { WidthCorrection = value; }
  double Get_HeightCorrection() const override { return HeightCorrection; }
  void Set_HeightCorrection(double value) override { HeightCorrection = value; }
  int32_t Get_ScreenScaling() const override { return ScreenScaling; }
  void Set_ScreenScaling(int32_t value) override { ScreenScaling = value; }

  TSheet* Sheet;
  double HeightCorrection;
  double WidthCorrection;
  int32_t ScreenScaling;
};

} // namespace sarvex
