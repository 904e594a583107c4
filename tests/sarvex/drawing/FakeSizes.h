#pragma once
// Row heights and column widths of a sheet given in a test: every row 20 pixels high (300
// twentieths of a point) and every column 56 pixels wide (2048 units at 7 pixels per digit)
// unless set otherwise.
#include <map>

#include "sarvex/drawing/WorkbookRowColSize.h"

namespace sarvex::test {

class TFakeSizes : public TUnscaledRowColSize {
public:
  std::map<int32_t, int32_t> RowHeights; // 1-based row -> twentieths of a point
  std::map<int32_t, int32_t> ColWidths;  // 1-based column -> 1/256 of a character
  int32_t DefaultRowHeight = 300;
  int32_t DefaultColWidth = 2048;
  bool ShowFormulas = false;

  int32_t DefaultRowHeightVisual(bool) const override { return DefaultRowHeight; }
  bool IsEmptyRow(int32_t row) const override { return !RowHeights.contains(row); }
  int32_t GetRowHeight(int32_t row, bool) const override {
    const auto it = RowHeights.find(row);
    return it == RowHeights.end() ? DefaultRowHeight : it->second;
  }
  int32_t GetColWidth(int32_t col, bool) const override {
    const auto it = ColWidths.find(col);
    return it == ColWidths.end() ? DefaultColWidth : it->second;
  }
  TCachedFontWidth GetCachedFont0() const override { return {}; }
  void SetCachedFont0(const TCachedFontWidth&) override {}
  int32_t Get_DefaultColWidth() const override { return DefaultColWidth; }
  void Set_DefaultColWidth(int32_t value) override { DefaultColWidth = value; }
  bool Get_ShowFormulaText() const override { return ShowFormulas; }
  void Set_ShowFormulaText(bool value) override { ShowFormulas = value; }
  TVevFont GetDefaultFont() const override { return {}; }
};

} // namespace sarvex::test
