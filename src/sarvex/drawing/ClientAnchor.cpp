#include "sarvex/drawing/ClientAnchor.h"

#include <cmath>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/model/ExcelMetrics.h"

namespace sarvex {

namespace {

// Nearest integer, ties to even; a result outside 32 bits is an error.
int32_t RoundToInt(double value) {
  const double r = std::nearbyint(value);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw EIntOverflow(u"Arithmetic overflow");
  return static_cast<int32_t>(r);
}

int32_t Add(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow(u"Arithmetic overflow");
  return r;
}

// Width (or height) from the first cell's offset to the second cell's offset, walking the cells
// between; size(i) gives one cell, full the offset unit (1024 or 255).
template <class F>
double Span(int32_t first, int32_t firstOffset, int32_t last, int32_t lastOffset, double full, F size) {
  if (last < first) return 0;
  double result = size(first) * (full - firstOffset) / full;
  for (int32_t i = first + 1; i < last; ++i) result += size(i);
  if (last == first) result -= size(last) * (full - lastOffset) / full;
  else result += size(last) * lastOffset / full;
  return result;
}

} // namespace

TClientAnchor::TClientAnchor(TVevAnchorType anchorType, int32_t row1, int32_t dy1, int32_t col1, int32_t dx1,
                             int32_t row2, int32_t dy2, int32_t col2, int32_t dx2)
    : TClientAnchor(false, anchorType, row1, dy1, col1, dx1, row2, dy2, col2, dx2) {}

TClientAnchor::TClientAnchor(bool onChartSheet, TVevAnchorType anchorType, int32_t row1, int32_t dy1, int32_t col1,
                             int32_t dx1, int32_t row2, int32_t dy2, int32_t col2, int32_t dx2) {
  if (!onChartSheet) {
    const int32_t lastRow = TVevConsts::Get_Max_Rows() + 1, lastCol = TVevConsts::Get_Max_Columns() + 1;
    for (int32_t row : {row1, row2})
      if (row < 0 || row > lastRow) TVevMessages::ThrowException(VevErr::InvalidRow, {row});
    for (int32_t col : {col1, col2})
      if (col < 0 || col > lastCol) TVevMessages::ThrowException(VevErr::InvalidColumn, {col});
  }
  OnChartSheet = onChartSheet;
  AnchorType = anchorType;
  Row1 = row1;
  Col1 = col1;
  Row2 = row2;
  Col2 = col2;
  Set_Dy1(dy1);
  Set_Dx1(dx1);
  Set_Dy2(dy2);
  Set_Dx2(dx2);
}

TClientAnchor TClientAnchor::Null() {
  TClientAnchor result;
  result.FHasValue = false;
  result.Row1 = result.Col1 = result.Row2 = result.Col2 = -1;
  return result;
}

TClientAnchor TClientAnchor::Shifted(int32_t delta) const {
  TClientAnchor result = *this;
  result.Row1 = Add(Row1, delta);
  result.Col1 = Add(Col1, delta);
  result.Row2 = Add(Row2, delta);
  result.Col2 = Add(Col2, delta);
  return result;
}

TClientAnchor TClientAnchor::Inc() const { return Shifted(1); }
TClientAnchor TClientAnchor::Dec() const { return Shifted(-1); }

double TClientAnchor::Rh(const IRowColSize& sizes, int32_t row) {
  const bool inSheet = row >= 1 && row <= TVevConsts::Get_Max_Rows() + 1 && !sizes.IsEmptyRow(row);
  return (inSheet ? sizes.GetRowHeight(row, true) : sizes.DefaultRowHeightVisual(false)) / 15.0;
}

double TClientAnchor::Cw(const IRowColSize& sizes, int32_t col) {
  const bool inSheet = col >= 1 && col <= TVevConsts::Get_Max_Columns() + 1;
  return (inSheet ? sizes.GetColWidth(col, true) : sizes.Get_DefaultColWidth()) / TExcelMetrics::ColMult(sizes);
}

int32_t TClientAnchor::Dx1Pix(const IRowColSize& sizes) const { return RoundToInt(Get_Dx1() * Cw(sizes, Col1) / 1024.0); }
int32_t TClientAnchor::Dy1Pix(const IRowColSize& sizes) const { return RoundToInt(Get_Dy1() * Rh(sizes, Row1) / 255.0); }
int32_t TClientAnchor::Dx2Pix(const IRowColSize& sizes) const { return RoundToInt(Get_Dx2() * Cw(sizes, Col2) / 1024.0); }
int32_t TClientAnchor::Dy2Pix(const IRowColSize& sizes) const { return RoundToInt(Get_Dy2() * Rh(sizes, Row2) / 255.0); }

void TClientAnchor::CalcImageCoords(const IRowColSize& sizes, double& height, double& width) const {
  height = Span(Row1, Get_Dy1(), Row2, Get_Dy2(), 255.0, [&](int32_t r) { return Rh(sizes, r); });
  width = Span(Col1, Get_Dx1(), Col2, Get_Dx2(), 1024.0, [&](int32_t c) { return Cw(sizes, c); });
}

void TClientAnchor::CalcImageCoords(const IRowColSize& sizes, double& top, double& left, double& height,
                                    double& width) const {
  top = 0;
  for (int32_t r = 1; r < Row1; ++r) top += Rh(sizes, r);
  top += Get_Dy1() * Rh(sizes, Row1) / 255.0;
  left = 0;
  for (int32_t c = 1; c < Col1; ++c) left += Cw(sizes, c);
  left += Get_Dx1() * Cw(sizes, Col1) / 1024.0;
  CalcImageCoords(sizes, height, width);
}

bool TClientAnchor::operator==(const TClientAnchor& other) const {
  return FHasValue == other.FHasValue && OnChartSheet == other.OnChartSheet && AnchorType == other.AnchorType &&
         Col1 == other.Col1 && Row1 == other.Row1 && Col2 == other.Col2 && Row2 == other.Row2 &&
         Get_Dx1() == other.Get_Dx1() && Get_Dy1() == other.Get_Dy1() && Get_Dx2() == other.Get_Dx2() &&
         Get_Dy2() == other.Get_Dy2();
}

} // namespace sarvex
