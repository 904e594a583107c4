/*
 * Places objects on a sheet by two corners, each a cell plus an offset inside it, and converts
 * between that form and pixels. Offsets count in 1/1024 of a column's width and 1/255 of a row's
 * height. The pixel constructors settle the first corner through SetFirstCorner, derive the second
 * from it or from its own pixels, and then keep the end inside the sheet; the CalcImage methods go
 * the other way and add up cell sizes. Sizes are read from IRowColSize on each call, so one anchor
 * gives different pixels once a row or column changes. The pixel code counts cells from 1; Inc and
 * Dec shift an anchor between 0-based and 1-based cells.
 */
#include "sarvex/drawing/ClientAnchor.h"

#include <cmath>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/workbook/ExcelMetrics.h"

namespace sarvex {

namespace {

// Nearest integer, ties to even; a result outside 32 bits is an error.
int32_t RoundToInt(double value) {
  // Ties go to even under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(value);
  // The condition is written negated so that NaN, which fails both comparisons, throws too;
  // casting such a value would be undefined.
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
  // Starts with the part of the first cell after its offset. Within one cell the part after the
  // end offset is then taken off: a 64-pixel column with offsets 256 and 768 gives 48 - 16 = 32.
  // Across cells the used part of the last one is added instead.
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
    // The limits are 1-based, the constants being the highest 0-based indexes. Accepting 0 up to
    // the limit lets both 0-based and 1-based anchors through.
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
  // A cell out of range has thrown by now, but an offset out of range does not fail: the setters
  // clamp it.
  Set_Dy1(dy1);
  Set_Dx1(dx1);
  Set_Dy2(dy2);
  Set_Dx2(dx2);
}

namespace {

[[noreturn]] void NoOpenFile() { TVevMessages::ThrowException(VevErr::NoOpenFile); }

// The width in pixels that offsets inside a 1-based column count in: its own, or for a hidden or
// zero-width column the width it has when shown (the default width when none), so that an
// object's offset there is kept.
double OffsetCw(const IRowColSize& sizes, int32_t col) {
  const double width = TClientAnchor::Cw(sizes, col);
  if (width > 0) return width;
  const bool inSheet = col >= 1 && col <= TVevConsts::Get_Max_Columns() + 1;
  // A column outside the sheet has no width of its own, so 0 sends it to the default width below.
  const int32_t shown = inSheet ? sizes.GetColWidth(col, false) : 0;
  return (shown > 0 ? shown : sizes.Get_DefaultColWidth()) / TExcelMetrics::ColMult(sizes);
}

// The cell where an object that starts x pixels into `first` and is `extent` pixels long ends, and
// the offset there in units of `full` (1024 for columns, 255 for rows).
template <class F>
void CalcEndPix(int32_t first, double x, int32_t extent, int32_t last, double full, F size, int32_t& cell,
                int32_t& offset) {
  int32_t c = first;
  // Holds the pixels covered from the object's start to the end of cell c. With 64-pixel columns,
  // x = 10 and extent 100 it goes from 54 to 118, so the object ends in the second column, at 1024
  // * (64 - 18) / 64 = 736.
  double acc = size(c) - x;
  // The walk may run past the last cell but not without end; a cell beyond the limit tells the
  // constructor that the object does not fit.
  while (acc < extent && c <= last + 1) {
    c = Add(c, 1);
    acc += size(c);
  }
  cell = c;
  const double s = size(c);
  offset = s == 0 ? 0 : RoundToInt(full * (s - (acc - extent)) / s);
}

// Moves an object whose end lies past the sheet back so that it ends in the last cell; gives the
// first cell and its offset.
template <class F>
void MoveBack(int32_t extent, int32_t last, double full, F size, int32_t& first, int32_t& firstOffset) {
  int32_t r = last;
  double remaining = extent;
  // Takes whole cells off the extent, from the last cell backwards. What remains is zero or
  // negative when the object fits, and its size is the gap before the object in its first cell.
  // With 64-pixel columns and extent 100 it goes 36, -28, so the object starts in the last column
  // but one at 1024 * 28 / 64 = 448.
  while (r > 0 && remaining > 0) {
    remaining -= size(r);
    --r;
  }
  // The loop has already stepped past the cell it used last, hence the + 1.
  first = r + 1;
  const double s = size(first);
  // A positive remainder means the object is longer than the whole sheet, so it starts at the very
  // edge of cell 1.
  firstOffset = s == 0 || remaining > 0 ? 0 : RoundToInt(-full * remaining / s);
}

} // namespace

TClientAnchor::TClientAnchor(TVevAnchorType anchorType, int32_t row1, int32_t dy1Pix, int32_t col1, int32_t dx1Pix,
                             int32_t heightPix, int32_t widthPix, const IRowColSize* sizes) {
  if (!sizes) NoOpenFile();
  const int32_t lastRow = TVevConsts::Get_Max_Rows() + 1, lastCol = TVevConsts::Get_Max_Columns() + 1;
  auto rh = [sizes](int32_t r) { return Rh(*sizes, r); };
  auto cw = [sizes](int32_t c) { return Cw(*sizes, c); };
  AnchorType = anchorType;
  double y, x;
  // Must come before the end is computed: spanning can change the first cell, and y and x return
  // the pixels left inside it, from which CalcEndPix goes on.
  SetFirstCorner(row1, dy1Pix, col1, dx1Pix, *sizes, true, y, x);
  int32_t offset;
  CalcEndPix(Row1, y, heightPix, lastRow, 255.0, rh, Row2, offset);
  Set_Dy2(offset);
  CalcEndPix(Col1, x, widthPix, lastCol, 1024.0, cw, Col2, offset);
  Set_Dx2(offset);
  // An object that runs off the sheet is moved back with its size kept, not cut. Rows and columns
  // are handled separately, so it may move in one direction only.
  if (Row2 > lastRow) {
    MoveBack(heightPix, lastRow, 255.0, rh, Row1, FDy1);
    Row2 = lastRow;
    // One unit below the full 255, so the end stays inside the last row; 1023 does the same for
    // columns.
    Set_Dy2(254);
  }
  if (Col2 > lastCol) {
    MoveBack(widthPix, lastCol, 1024.0, cw, Col1, FDx1);
    Col2 = lastCol;
    Set_Dx2(1023);
  }
  if (Col1 < 1) Col1 = 1;
  if (Row1 < 1) Row1 = 1;
}

TClientAnchor::TClientAnchor(TVevAnchorType anchorType, int32_t row1, int32_t dy1Pix, int32_t col1, int32_t dx1Pix,
                             int32_t row2, int32_t dy2Pix, int32_t col2, int32_t dx2Pix, const IRowColSize* sizes,
                             bool spanCells) {
  if (!sizes) NoOpenFile();
  AnchorType = anchorType;
  double y, x;
  SetFirstCorner(row1, dy1Pix, col1, dx1Pix, *sizes, spanCells, y, x);
  int32_t dy, dx;
  // Row2 and Col2 are assigned only after this call, because it may move row2 and col2 to another
  // cell. The y and x of the first corner are overwritten, being of no further use.
  CalcFromPixels(row2, dy2Pix, col2, dx2Pix, *sizes, spanCells, dy, dx, y, x);
  Row2 = row2;
  Col2 = col2;
  Set_Dy2(dy);
  Set_Dx2(dx);
  if (Col1 < 1) Col1 = 1;
  if (Row1 < 1) Row1 = 1;
  const int32_t lastRow = TVevConsts::Get_Max_Rows() + 1, lastCol = TVevConsts::Get_Max_Columns() + 1;
  // Here an end past the sheet is cut off at the last row while the first corner stays, so the
  // object shrinks; the constructor that takes a height and width moves it back instead.
  if (Row2 > lastRow) {
    Row2 = lastRow;
    Set_Dy2(254);
  }
  if (Col2 > lastCol) {
    Col2 = lastCol;
    Set_Dx2(1023);
  }
}

void TClientAnchor::SetFirstCorner(int32_t row, int32_t dyPix, int32_t col, int32_t dxPix, const IRowColSize& sizes,
                                   bool spanCells, double& y, double& x) {
  int32_t dy, dx;
  // Row and col are passed by reference and may be changed, so they are stored only afterwards.
  CalcFromPixels(row, dyPix, col, dxPix, sizes, spanCells, dy, dx, y, x);
  Row1 = row;
  Col1 = col;
  // In range by construction: no clamping needed.
  FDy1 = dy;
  FDx1 = dx;
}

void TClientAnchor::SpanCellsToNext(int32_t& row, double& y, int32_t& col, double& x, const IRowColSize& sizes) {
  const int32_t lastRow = TVevConsts::Get_Max_Rows() + 2, lastCol = TVevConsts::Get_Max_Columns() + 2;
  // Carries an offset larger than its cell into the cells that follow: 100 pixels into column 3,
  // with columns 64 wide, becomes 36 pixels into column 4. An offset equal to the width stays
  // where it is. The limit lies beyond the sheet, so that the caller can see an end that does not
  // fit.
  while (Cw(sizes, col) < x && col <= lastCol) {
    x -= Cw(sizes, col);
    col = Add(col, 1);
  }
  // Borrows from the cells before: -10 pixels in column 3 becomes 54 pixels in column 2. At column
  // 1 it stops, and x may still be negative.
  while (col > 1 && x < 0) {
    col = Add(col, -1);
    x += Cw(sizes, col);
  }
  while (Rh(sizes, row) < y && row <= lastRow) {
    y -= Rh(sizes, row);
    row = Add(row, 1);
  }
  while (row > 1 && y < 0) {
    row = Add(row, -1);
    y += Rh(sizes, row);
  }
}

void TClientAnchor::CalcFromPixels(int32_t& row, int32_t dyPix, int32_t& col, int32_t dxPix, const IRowColSize& sizes,
                                   bool spanCells, int32_t& dy, int32_t& dx, double& y, double& x) {
  y = dyPix;
  x = dxPix;
  if (spanCells) SpanCellsToNext(row, y, col, x, sizes);
  // After spanning, a negative offset is left only in row 1, so this pins the corner to the
  // sheet's top edge.
  if (row < 1 || y < 0) {
    row = 1;
    y = 0;
  }
  if (col < 1 || x < 0) {
    col = 1;
    x = 0;
  }
  // Columns use the width they have when shown, so an offset in a hidden column survives; a row of
  // height 0 gets offset 0.
  const double w = OffsetCw(sizes, col), h = Rh(sizes, row);
  // Without spanning the offset may exceed the cell, and the cap makes it at most 1024. It also
  // changes the caller's x, so later steps start from the capped position. For example, 16 pixels
  // in a 64-pixel column give 256.
  if (x > w) x = w;
  dx = w == 0 ? 0 : RoundToInt(1024.0 * x / w);
  if (y > h) y = h;
  dy = h == 0 ? 0 : RoundToInt(255.0 * y / h);
}

bool TClientAnchor::Contains(const TClientAnchor& outer, const TClientAnchor& inner) {
  if (inner.Row1 < outer.Row1 || inner.Col1 < outer.Col1 || inner.Row2 > outer.Row2 || inner.Col2 > outer.Col2)
    return false;
  // Offsets decide only when both edges lie in the same cell, where they share a unit and compare
  // directly. Touching edges count as contained.
  if (inner.Row1 == outer.Row1 && inner.Get_Dy1() < outer.Get_Dy1()) return false;
  if (inner.Row2 == outer.Row2 && inner.Get_Dy2() > outer.Get_Dy2()) return false;
  if (inner.Col1 == outer.Col1 && inner.Get_Dx1() < outer.Get_Dx1()) return false;
  if (inner.Col2 == outer.Col2 && inner.Get_Dx2() > outer.Get_Dx2()) return false;
  return true;
}

TClientAnchor TClientAnchor::Null() {
  TClientAnchor result;
  // The flag takes part in operator==, so a null anchor never equals one that has a value,
  // whatever the cells hold.
  result.FHasValue = false;
  result.Row1 = result.Col1 = result.Row2 = result.Col2 = -1;
  return result;
}

TClientAnchor TClientAnchor::Shifted(int32_t delta) const {
  // Copying first keeps the offsets, the flags and the child anchor; only the four cell indexes
  // move.
  TClientAnchor result = *this;
  result.Row1 = Add(Row1, delta);
  result.Col1 = Add(Col1, delta);
  result.Row2 = Add(Row2, delta);
  result.Col2 = Add(Col2, delta);
  return result;
}

TClientAnchor TClientAnchor::Inc() const { return Shifted(1); }
TClientAnchor TClientAnchor::Dec() const { return Shifted(-1); }

// Heights come in twentieths of a point, and 15 of them make a pixel at 96 dpi: 300 gives 20
// pixels.
double TClientAnchor::Rh(const IRowColSize& sizes, int32_t row) { return Rhi(sizes, row) / 15.0; }

double TClientAnchor::Rhi(const IRowColSize& sizes, int32_t row) {
  // Empty rows and rows outside the sheet take the default height, so walks past the last row
  // still have a size to work with.
  const bool inSheet = row >= 1 && row <= TVevConsts::Get_Max_Rows() + 1 && !sizes.IsEmptyRow(row);
  return inSheet ? sizes.GetRowHeight(row, true) : sizes.DefaultRowHeightVisual(false);
}

double TClientAnchor::Cw(const IRowColSize& sizes, int32_t col) {
  const bool inSheet = col >= 1 && col <= TVevConsts::Get_Max_Columns() + 1;
  // A hidden column counts as 0 here, unlike in OffsetCw, because this is the space it takes up on
  // the sheet.
  return (inSheet ? sizes.GetColWidth(col, true) : sizes.Get_DefaultColWidth()) / TExcelMetrics::ColMult(sizes);
}

int32_t TClientAnchor::Dx1Pix(const IRowColSize& sizes) const {
  // Reverses the conversion in CalcFromPixels with the same width: offset 256 in a 64-pixel column
  // gives 16 again.
  return RoundToInt(Get_Dx1() * OffsetCw(sizes, Col1) / 1024.0);
}
int32_t TClientAnchor::Dy1Pix(const IRowColSize& sizes) const { return RoundToInt(Get_Dy1() * Rh(sizes, Row1) / 255.0); }
int32_t TClientAnchor::Dx2Pix(const IRowColSize& sizes) const {
  return RoundToInt(Get_Dx2() * OffsetCw(sizes, Col2) / 1024.0);
}
int32_t TClientAnchor::Dy2Pix(const IRowColSize& sizes) const { return RoundToInt(Get_Dy2() * Rh(sizes, Row2) / 255.0); }

void TClientAnchor::CalcImageCoords(const IRowColSize& sizes, double& height, double& width) const {
  // Hidden columns between the corners add nothing, since Span gets the widths from Cw.
  height = Span(Row1, Get_Dy1(), Row2, Get_Dy2(), 255.0, [&](int32_t r) { return Rh(sizes, r); });
  width = Span(Col1, Get_Dx1(), Col2, Get_Dx2(), 1024.0, [&](int32_t c) { return Cw(sizes, c); });
}

double TClientAnchor::CalcImageHeightInternal(const IRowColSize& sizes) const {
  // As the height in pixels, in twentieths of a point, and also for a second row above the first.
  double result = Rhi(sizes, Row1) * (255.0 - Get_Dy1()) / 255.0;
  // With both rows 300 high, a start offset of 0 and an end offset of 51 in the next row, the
  // result is 300 + 60 = 360.
  for (int32_t r = Row1 + 1; r < Row2; ++r) result += Rhi(sizes, r);
  if (Row2 == Row1) result -= Rhi(sizes, Row2) * (255.0 - Get_Dy2()) / 255.0;
  else result += Rhi(sizes, Row2) * Get_Dy2() / 255.0;
  return result;
}

void TClientAnchor::CalcImageCoords(const IRowColSize& sizes, double& top, double& left, double& height,
                                    double& width) const {
  top = 0;
  // Adds up every row above the object starting from 1, so the anchor must be 1-based; a 0-based
  // one would come out a row too high.
  for (int32_t r = 1; r < Row1; ++r) top += Rh(sizes, r);
  top += Get_Dy1() * Rh(sizes, Row1) / 255.0;
  left = 0;
  for (int32_t c = 1; c < Col1; ++c) left += Cw(sizes, c);
  // Uses the visible width, so an offset kept in a hidden first column does not move the object to
  // the right.
  left += Get_Dx1() * Cw(sizes, Col1) / 1024.0;
  CalcImageCoords(sizes, height, width);
}

bool TClientAnchor::operator==(const TClientAnchor& other) const {
  return FHasValue == other.FHasValue && OnChartSheet == other.OnChartSheet && AnchorType == other.AnchorType &&
         Col1 == other.Col1 && Row1 == other.Row1 && Col2 == other.Col2 && Row2 == other.Row2 &&
         Get_Dx1() == other.Get_Dx1() && Get_Dy1() == other.Get_Dy1() && Get_Dx2() == other.Get_Dx2() &&
         Get_Dy2() == other.Get_Dy2() && ChildAnchor == other.ChildAnchor;
}

} // namespace sarvex
