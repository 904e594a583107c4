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

struct TColumnBlock {
  int32_t V1 = 0;
  int32_t V2 = 0;
  int32_t V3 = 0;
  int32_t V4 = 0;
  int32_t V5 = 0;
  static TColumnBlock Create(int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5) {
    return {v1, v2, v3, v4, v5};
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
