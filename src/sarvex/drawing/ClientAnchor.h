#pragma once
// The anchor of a drawing object: a first and a second corner, each a cell and an offset inside
// it (1/1024 of the column's width, 1/255 of the row's height), how the object follows its cells,
// and how an XLSX drawing part anchors it. Conversions take 1-based rows and columns; the BIFF8
// record keeps 0-based ones (Inc and Dec convert).
#include <cstdint>

#include "sarvex/core/IRowColSize.h"

namespace sarvex {

// How the object follows its cells; the flags word of the BIFF8 client anchor.
enum class TVevAnchorType : int32_t { MoveAndResize = 0, MoveNoResize = 2, NoMoveNoResize = 3 };

// The anchor element an XLSX drawing part writes.
enum class TCellAnchorType : int32_t { Absolute = 0, OneCell = 1, TwoCell = 2 };

// The place of a shape inside its group: each edge as a fraction of the group's width or height
// from the group's left or top edge.
struct TChildAnchor {
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  bool FHasValue = false;

  static TChildAnchor Create(double x1, double y1, double x2, double y2) { return {x1, y1, x2, y2, true}; }
  bool IsNull() const { return !FHasValue; }
  bool HasValue() const { return FHasValue; }
  TChildAnchor Clone() const { return *this; }
  bool operator==(const TChildAnchor&) const = default;
};

class TClientAnchor {
public:
  // Everything zero.
  TClientAnchor() = default;
  TClientAnchor(TVevAnchorType anchorType, int32_t row1, int32_t dy1, int32_t col1, int32_t dx1, int32_t row2,
                int32_t dy2, int32_t col2, int32_t dx2);
  // Off a chart sheet, rows and columns must lie within 0 and the sheet's last one + 1 (checked in
  // the order Row1, Row2, Col1, Col2; "Invalid row index" or "Invalid column index" otherwise).
  TClientAnchor(bool onChartSheet, TVevAnchorType anchorType, int32_t row1, int32_t dy1, int32_t col1,
                int32_t dx1, int32_t row2, int32_t dy2, int32_t col2, int32_t dx2);

  // An object of a size in pixels whose top-left corner lies the offsets in pixels from the
  // top-left of (row1, col1); an object past the sheet's end is moved back into it. Without
  // sizes: "There is no open file."
  TClientAnchor(TVevAnchorType anchorType, int32_t row1, int32_t dy1Pix, int32_t col1, int32_t dx1Pix,
                int32_t heightPix, int32_t widthPix, const IRowColSize* sizes);
  // Both corners as a cell and an offset in pixels; with spanCells an offset larger than its cell
  // moves on to the following cells.
  TClientAnchor(TVevAnchorType anchorType, int32_t row1, int32_t dy1Pix, int32_t col1, int32_t dx1Pix, int32_t row2,
                int32_t dy2Pix, int32_t col2, int32_t dx2Pix, const IRowColSize* sizes, bool spanCells);

  // The empty anchor: no value, cells -1.
  static TClientAnchor Null();
  bool IsNull() const { return !FHasValue; }
  bool HasValue() const { return FHasValue; }
  // The four cells plus one (0-based to 1-based) and minus one; overflow is an error.
  TClientAnchor Inc() const;
  TClientAnchor Dec() const;
  TClientAnchor Clone() const { return *this; }
  // Whether inner lies wholly inside outer.
  static bool Contains(const TClientAnchor& outer, const TClientAnchor& inner);
  // The length of the BIFF8 client-anchor data.
  static constexpr int32_t Get_Biff8Length() { return 18; }

  // Offsets clamp: Dx to 0..1024, Dy to 0..255.
  int32_t Get_Dx1() const { return ClampDx(FDx1); }
  int32_t Get_Dy1() const { return ClampDy(FDy1); }
  int32_t Get_Dx2() const { return ClampDx(FDx2); }
  int32_t Get_Dy2() const { return ClampDy(FDy2); }
  void Set_Dx1(int32_t value) { FDx1 = ClampDx(value); }
  void Set_Dy1(int32_t value) { FDy1 = ClampDy(value); }
  void Set_Dx2(int32_t value) { FDx2 = ClampDx(value); }
  void Set_Dy2(int32_t value) { FDy2 = ClampDy(value); }

  // The offsets in pixels, from the sizes of the anchor's (1-based) cells.
  int32_t Dx1Pix(const IRowColSize& sizes) const;
  int32_t Dy1Pix(const IRowColSize& sizes) const;
  int32_t Dx2Pix(const IRowColSize& sizes) const;
  int32_t Dy2Pix(const IRowColSize& sizes) const;
  // The object's place and size in pixels, not rounded.
  void CalcImageCoords(const IRowColSize& sizes, double& top, double& left, double& height, double& width) const;
  void CalcImageCoords(const IRowColSize& sizes, double& height, double& width) const;
  // The height in twentieths of a point.
  double CalcImageHeightInternal(const IRowColSize& sizes) const;

  // Height of a 1-based row and width of a 1-based column in pixels; hidden ones are 0, and
  // rows and columns outside the sheet take the defaults.
  static double Rh(const IRowColSize& sizes, int32_t row);
  static double Cw(const IRowColSize& sizes, int32_t col);
  // The row height in twentieths of a point.
  static double Rhi(const IRowColSize& sizes, int32_t row);
  // Turns a cell and a pixel offset into a cell and an offset in anchor units (dx in 1/1024 of the
  // column, dy in 1/255 of the row); x and y are left as the pixel offsets inside the found cells.
  static void CalcFromPixels(int32_t& row, int32_t dyPix, int32_t& col, int32_t dxPix, const IRowColSize& sizes,
                             bool spanCells, int32_t& dy, int32_t& dx, double& y, double& x);
  // Moves the cell on (or back) until the pixel offset lies inside it.
  static void SpanCellsToNext(int32_t& row, double& y, int32_t& col, double& x, const IRowColSize& sizes);

  // Equal values, the XLSX anchor kind aside.
  bool operator==(const TClientAnchor& other) const;

  bool OnChartSheet = false;
  TVevAnchorType AnchorType = TVevAnchorType::MoveAndResize;
  int32_t Col1 = 0;
  int32_t Row1 = 0;
  int32_t Col2 = 0;
  int32_t Row2 = 0;
  TCellAnchorType CellAnchorType = TCellAnchorType::TwoCell;
  TChildAnchor ChildAnchor;

private:
  static int32_t ClampDx(int32_t v) { return v < 0 ? 0 : v > 1024 ? 1024 : v; }
  static int32_t ClampDy(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
  TClientAnchor Shifted(int32_t delta) const;
  // The first corner from a cell and a pixel offset; y and x are what is left inside the cell.
  void SetFirstCorner(int32_t row, int32_t dyPix, int32_t col, int32_t dxPix, const IRowColSize& sizes, bool spanCells,
                      double& y, double& x);

  int32_t FDx1 = 0;
  int32_t FDy1 = 0;
  int32_t FDx2 = 0;
  int32_t FDy2 = 0;
  bool FHasValue = true;
};

} // namespace sarvex
