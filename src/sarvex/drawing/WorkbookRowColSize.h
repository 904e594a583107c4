#pragma once
// The row heights, column widths and default font of a workbook's active sheet, through the
// workbook API, for anchors built from pixels. The API has no screen scaling or corrections to
// give: they are 100% and 1, and formulas count as hidden.
#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/IRowColSize.h"

namespace sarvex {

// Sizes without screen scaling or corrections (100% and 1), formulas counting as hidden.
class TUnscaledRowColSize : public IRowColSize {
public:
  bool Get_ShowFormulaText() const override { return false; }
  void Set_ShowFormulaText(bool) override {}
  double Get_WidthCorrection() const override { return 1; }
  void Set_WidthCorrection(double) override {}
  double Get_HeightCorrection() const override { return 1; }
  void Set_HeightCorrection(double) override {}
  int32_t Get_ScreenScaling() const override { return 100; }
  void Set_ScreenScaling(int32_t) override {}
};

class TWorkbookRowColSize : public TUnscaledRowColSize {
public:
  // The workbook is not owned.
  explicit TWorkbookRowColSize(TExcelFile& workbook) : FWorkbook(workbook) {}

  int32_t DefaultRowHeightVisual(bool) const override { return FWorkbook.Get_DefaultRowHeight(); }
  // The API gives the default height for a row without its own.
  bool IsEmptyRow(int32_t) const override { return false; }
  int32_t GetRowHeight(int32_t row, bool hiddenIsZero) const override {
    return FWorkbook.GetRowHeight(FWorkbook.Get_ActiveSheet(), row, hiddenIsZero);
  }
  int32_t GetColWidth(int32_t col, bool hiddenIsZero) const override { return FWorkbook.GetColWidth(col, hiddenIsZero); }
  TCachedFontWidth GetCachedFont0() const override { return FCache; }
  void SetCachedFont0(const TCachedFontWidth& value) override { FCache = value; }
  int32_t Get_DefaultColWidth() const override { return FWorkbook.Get_DefaultColWidth(); }
  void Set_DefaultColWidth(int32_t value) override { FWorkbook.Set_DefaultColWidth(value); }
  TVevFont GetDefaultFont() const override { return FWorkbook.GetDefaultFont(); }

private:
  TExcelFile& FWorkbook;
  TCachedFontWidth FCache;
};

} // namespace sarvex
