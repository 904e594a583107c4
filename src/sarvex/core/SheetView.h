#pragma once
// Small sheet-model values: the sheet view, the formula reference style, column blocks and a
// row-and-column pair.
#include <cstdint>

namespace sarvex {

struct TSheetView {
  int32_t ViewType = 0;
  bool ShowWhiteSpace = false;
  bool ShowRuler = false;
  int32_t ZoomScaleNormal = 0;
  int32_t ZoomScalePageBreakPreview = 0;
  int32_t ZoomScalePageLayoutView = 0;

  static TSheetView Create(int32_t viewType, bool showWhiteSpace, bool showRuler, int32_t zoomNormal,
                           int32_t zoomPageBreakPreview, int32_t zoomPageLayoutView) {
    return {viewType, showWhiteSpace, showRuler, zoomNormal, zoomPageBreakPreview, zoomPageLayoutView};
  }
  bool operator==(const TSheetView&) const = default;
};

// The formula reference style: 1 is R1C1.
struct TWState {
  int32_t ReferenceStyle = 0;
  bool IsR1C1() const { return ReferenceStyle == 1; }
};

// One run of columns as the workbook API returns it: 1-based columns, width, option word and
// format index, in the order Create takes them.
struct TColumnBlock {
  int32_t FirstCol = 0;
  int32_t LastCol = 0;
  int32_t Width = 0;
  int32_t Options = 0;
  int32_t XF = 0;
  static TColumnBlock Create(int32_t firstCol, int32_t lastCol, int32_t width, int32_t options, int32_t xf) {
    return {firstCol, lastCol, width, options, xf};
  }
  bool operator==(const TColumnBlock&) const = default;
};

struct TCellRowAndCol {
  int32_t Row = 0;
  int32_t Col = 0;
  static TCellRowAndCol Create(int32_t row, int32_t col) { return {row, col}; }
  bool operator==(const TCellRowAndCol&) const = default;
};

} // namespace sarvex
