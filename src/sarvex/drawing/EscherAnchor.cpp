/*
 * Keeps the position of drawing objects as two corners, each a cell plus an offset inside it in
 * 1/1024 of the column width or 1/255 of the row height. The fields are the truth: loading fills
 * them from the record bytes, and saving makes the bytes anew, fitted to the limits of an XLS
 * sheet. Anchors enlist themselves in the drawing's anchor cache, through which inserting or
 * deleting cells reaches them. To keep an object's size when columns or rows change, its distances
 * are first saved in absolute units and afterwards turned back into cells and offsets. Header and
 * footer anchors share the base but hold just two values.
 */
#include "sarvex/drawing/EscherAnchor.h"

#include <algorithm>
#include <cmath>

#include "sarvex/core/ExcelFile.h"
#include "sarvex/core/VevConsts.h"
#include "sarvex/core/XlsCellRange.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/EscherShapes.h"
#include "sarvex/drawing/UrObj.h"
#include "sarvex/records/SaveData.h"
#include "sarvex/workbook/RowColSize.h"

namespace sarvex {

namespace {

[[noreturn]] void LoadError() { XlsMessages::ThrowException(XlsErr{20}); }

constexpr XlsErr EscherAnchorErrTooManyRows{49};
constexpr XlsErr EscherAnchorErrTooManyColumns{50};

void CheckRow(int32_t row) {
  // The message gets the 1-based row number, as a user sees it, next to the limit.
  if (row < 0 || row > 65535) XlsMessages::ThrowException(EscherAnchorErrTooManyRows, {row + 1, 65536});
}

// Column indexes end at 255, but a first corner may also stand at 256, just past the last column,
// which is also why FitInXlsGrid takes lastFirst apart from last.
void CheckCol(int32_t col, bool firstCorner) {
  if (col < 0 || col > (firstCorner ? 256 : 255)) XlsMessages::ThrowException(EscherAnchorErrTooManyColumns, {col + 1, 256});
}

// An object past the last row or column of an XLS sheet: one that starts inside is cut at the
// grid's edge; one that starts outside (only a comment box gets here: a save leaves out other such
// objects) moves in whole, keeping its size in cells. lastFirst is the last cell a first corner
// may take, full the offset of a cell's far edge.
void FitInXlsGrid(int32_t& cell1, int32_t& cell2, int32_t& offset2, int32_t lastFirst, int32_t last, int32_t full) {
  if (cell1 > last && (cell1 > lastFirst || cell2 > last)) {
    // Rows 70000 to 70004 span 4, so they become 65531 to 65535. The offsets are kept here, unlike
    // in the cut below.
    const int32_t span = std::max(0, cell2 - cell1);
    cell2 = last;
    cell1 = std::max(0, last - span);
  } else if (cell2 > last) {
    // Rows 65530 to 70000 become 65530 to 65535, with the second offset at the far edge (255 for
    // rows, 1024 for columns), so the object fills the last cell.
    cell2 = last;
    offset2 = full;
  }
}

// A corner of a chart-sheet object outside 0..4000 is put back at an edge of the area.
void FitChartCorner(int32_t& cell, int32_t& offset) {
  if (cell < 0 || cell > 4000) {
    // Clamping puts a cell of 4500 at 4000 and one of -1 at 0. The offset belonged to the old cell
    // and is cleared.
    cell = std::clamp(cell, 0, 4000);
    offset = 0;
  }
}

// Cells count from 0 in the anchors and from 1 in the size tables, hence the added 1 here and in
// RowHeight.
int64_t ColWidth(const IRowColSize& sizes, int32_t col) { return sizes.GetColWidth(col + 1, true); }
int64_t RowHeight(const IRowColSize& sizes, int32_t row) { return sizes.GetRowHeight(row + 1, true); }

// The distance in absolute units from the start of cell `start` to offset `part` inside cell
// `cell` (negative left of or above the start), for columns (scale 1024) or rows (scale 255).
template <class Size>
int64_t CalcAbs(Size size, int32_t scale, int32_t start, int32_t cell, int32_t part) {
  // Absolute units are size times scale, so a part inside a cell is size times part and no
  // division is needed. With columns 64 wide, from column 2 to offset 512 in column 4 is 2 * 64 *
  // 1024 + 64 * 512 = 163840. At most one of the two loops runs.
  int64_t sum = 0;
  for (int32_t i = start; i < cell; ++i) sum += size(i) * scale;
  for (int32_t i = cell; i < start; ++i) sum -= size(i) * scale;
  return sum + size(cell) * part;
}

// The cell holding an absolute offset from the start of cell `start`, the offset inside it and
// its start edge. An offset on an edge belongs to the cell after it.
template <class Size>
void CalcCellAndPart(Size size, int32_t scale, int32_t maxCell, int32_t start, bool stayInStart, int64_t offset,
                     int32_t& cell, int32_t& part, int64_t& edge) {
  // The reverse of CalcAbs. For the offset 163840 from column 2, with columns 64 wide, the walk
  // passes two columns, stops at column 4 with edge 131072, and the part is 32768 / 64 = 512. With
  // stayInStart the cell is fixed and only the part is worked out.
  cell = start;
  edge = 0;
  if (!stayInStart) {
    // Going right, a cell of no size adds nothing to the edge and is passed over, so the corner
    // comes to rest in a cell that has room, up to maxCell. Going left, the walk ends at cell 0 at
    // the latest.
    if (offset >= 0) {
      while (cell < maxCell && edge + size(cell) * scale <= offset) edge += size(cell++) * scale;
    } else {
      while (cell > 0 && edge > offset) edge -= size(--cell) * scale;
    }
  }
  if (cell < 0) {
    cell = 0;
    part = 0;
    return;
  }
  const int64_t width = size(cell);
  // A cell of no size takes part 0, which also avoids dividing by zero. The clamp holds the part
  // at the cell's edge when the offset lies outside the cell, as happens with stayInStart or at
  // either end of the sheet.
  part = width == 0 ? 0
                    : static_cast<int32_t>(std::clamp<int64_t>(
                          std::llround(static_cast<double>(offset - edge) / static_cast<double>(width)), 0, scale));
}

template <class T>
int32_t Compare(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

// The cache list holds plain pointers, so an anchor must leave it before it dies. While the whole
// drawing is being destroyed the step is skipped.
TEscherBaseClientAnchorRecord::~TEscherBaseClientAnchorRecord() {
  if (DwgCache && !DwgCache->Destroying && DwgCache->Anchor) DwgCache->Anchor->Remove(this);
}

// Enlists the anchor in the drawing's cache, so that ArrangeInsertRange on the cache reaches it.
// Without a drawing or a cache it does nothing.
void TEscherBaseClientAnchorRecord::Init() {
  if (DwgCache && DwgCache->Anchor) DwgCache->Anchor->Add(this);
}

std::unique_ptr<TEscherRecord> TEscherBaseClientAnchorRecord::DoCopyTo(int32_t rowOfs, int32_t colOfs,
                                                                       TEscherDwgCache* dwgCache,
                                                                       TEscherDwgGroupCache* dwgGroupCache,
                                                                       TSheetInfo* sheetInfo) const {
  std::unique_ptr<TEscherRecord> result = TEscherDataRecord::DoCopyTo(rowOfs, colOfs, dwgCache, dwgGroupCache, sheetInfo);
  // The copy comes from MemberwiseClone, which does not run the constructors that call Init, so it
  // has to be enlisted here or later inserts would pass it by.
  static_cast<TEscherBaseClientAnchorRecord&>(*result).Init();
  return result;
}

// By default an anchor has no cells that could lie inside a range, so it is neither copied nor
// deleted with one; the sheet anchor overrides both answers.
bool TEscherBaseClientAnchorRecord::AllowCopy(bool, int32_t, int32_t, int32_t, int32_t, bool& inside) const {
  inside = false;
  return false;
}

bool TEscherBaseClientAnchorRecord::AllowDelete(int32_t, int32_t, int32_t, int32_t) const { return false; }

void TEscherAnchorCache::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                            TSheetInfo* sheetInfo) const {
  for (TEscherBaseClientAnchorRecord* anchor : FList) anchor->ArrangeInsertRange(range, rowCount, colCount, sheetInfo, false);
}

// Makes the bytes from the fields and sets both size members to match. GetBiff8Data is overridden
// by each kind of anchor; for sheet anchors it may throw when a cell is negative.
void TEscherBaseClientAnchorRecord::Sync() {
  Data = GetBiff8Data();
  TotalDataSize = LoadedDataSize = static_cast<int32_t>(Data.size());
}

void TEscherBaseClientAnchorRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData,
                                                 TBreakList* breakList) const {
  // The bytes are made from the fields as they stand when written.
  const_cast<TEscherBaseClientAnchorRecord*>(this)->Sync();
  TEscherDataRecord::SaveToStream(dataStream, saveData, breakList);
}

// ---- sheet anchors

TEscherImageAnchorRecord::TEscherImageAnchorRecord(const TEscherRecordHeader& header,
                                                   TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                                                   TEscherContainerRecord* parent, bool onChartSheet)
    : TEscherBaseClientAnchorRecord(header, dwgGroupCache, dwgCache, parent), OnChartSheet(onChartSheet) {
  Init();
}

std::unique_ptr<TEscherImageAnchorRecord> TEscherImageAnchorRecord::CreateFromData(
    const TClientAnchor& anchor, TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
    TEscherContainerRecord* parent, bool onChartSheet) {
  auto result = std::make_unique<TEscherImageAnchorRecord>(TEscherRecordHeader(0, 0xF010, DataLength), dwgGroupCache,
                                                           dwgCache, parent, onChartSheet);
  // SetAnchor does not take over CellAnchorType, so it is set by itself on the next line.
  // OffsetsAsShown then makes SaveToStream look for corners that stand in columns of no width.
  result->SetAnchor(anchor);
  result->CellAnchorType = anchor.CellAnchorType;
  result->OffsetsAsShown = true;
  // The bytes are made when the record is written: an object read from an XLSX file may stand
  // past the rows and columns of an XLS file, which only an XLS save checks.
  result->Data.assign(DataLength, 0);
  result->TotalDataSize = result->LoadedDataSize = DataLength;
  return result;
}

std::unique_ptr<TEscherRecord> TEscherImageAnchorRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherImageAnchorRecord(*this));
}

// Reads nine 16-bit words: the flags, then column, offset, row and offset for each corner. Offsets
// above the full cell are cut to 1024 or 255 so that later arithmetic stays inside the cell. A
// record of any other length is refused with a load error.
void TEscherImageAnchorRecord::AfterCreate() {
  if (Data.size() != DataLength) LoadError();
  const auto word = [&](int32_t at, int32_t cap) { return std::min<int32_t>(BitOps::GetWord(Data, at), cap); };
  Flags = word(0, 65535);
  Col1 = word(2, 65535);
  Dx1 = word(4, 1024);
  Row1 = word(6, 65535);
  Dy1 = word(8, 255);
  Col2 = word(10, 65535);
  Dx2 = word(12, 1024);
  Row2 = word(14, 65535);
  Dy2 = word(16, 255);
  if (OnChartSheet) {
    // On a chart sheet the cells are signed: the word 65535 stands for -1. It is kept that way in
    // memory, and FitChartCorner puts it back at 0 when the bytes are written.
    Row1 = static_cast<int16_t>(Row1);
    Col1 = static_cast<int16_t>(Col1);
    Row2 = static_cast<int16_t>(Row2);
    Col2 = static_cast<int16_t>(Col2);
  }
}

std::vector<uint8_t> TEscherImageAnchorRecord::GetBiff8Data() const { return Biff8Data(Col1, Dx1, Col2, Dx2); }

// Makes the record bytes for the given columns and the object's own rows. The columns are
// parameters so that SaveToStream can write shifted corners without touching the fields, and the
// fitting works on local copies for the same reason.
std::vector<uint8_t> TEscherImageAnchorRecord::Biff8Data(int32_t col1, int32_t dx1, int32_t col2, int32_t dx2) const {
  int32_t row1 = Row1, row2 = Row2, dy1 = Dy1, dy2 = Dy2;
  if (OnChartSheet) {
    FitChartCorner(row1, dy1);
    FitChartCorner(col1, dx1);
    FitChartCorner(row2, dy2);
    FitChartCorner(col2, dx2);
  } else {
    FitInXlsGrid(row1, row2, dy2, 65535, 65535, 255);
    FitInXlsGrid(col1, col2, dx2, 256, 255, 1024);
    // FitInXlsGrid has already brought down everything past the grid, so what these checks can
    // still refuse is a negative cell.
    CheckRow(row1);
    CheckCol(col1, true);
    CheckRow(row2);
    CheckCol(col2, false);
  }
  std::vector<uint8_t> out(DataLength, 0);
  // The order must match the word positions read in AfterCreate.
  const int32_t values[] = {Flags, col1, dx1, row1, dy1, col2, dx2, row2, dy2};
  for (int32_t i = 0; i < 9; ++i) BitOps::SetWord(out, 2 * i, values[i]);
  return out;
}

// Writes the anchor, and for anchors marked OffsetsAsShown first moves a column corner that has an
// offset inside a column of no width to the column where that offset really ends. The moved
// corners exist only in the bytes being written; the fields stay as they are.
void TEscherImageAnchorRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData,
                                             TBreakList* breakList) const {
  auto* self = const_cast<TEscherImageAnchorRecord*>(this);
  self->Sync();
  TSheet* sheet = saveData.CurrentSheet;
  // Without a current sheet and workbook there are no column widths to measure with, and chart
  // sheets have no columns, so the bytes just made by Sync are written as they are.
  if (!OffsetsAsShown || OnChartSheet || !sheet || !saveData.Workbook) {
    TEscherDataRecord::SaveToStream(dataStream, saveData, breakList);
    return;
  }
  TExcelFile& workbook = *saveData.Workbook;
  const RowColSize sizes(workbook.Get_ScreenScaling(), workbook.Get_HeightCorrection(),
                         workbook.Get_WidthCorrection(), sheet);
  const TClientAnchor anchor = GetAnchor().Inc();
  int32_t col1 = Col1, dx1 = Dx1, col2 = Col2, dx2 = Dx2;
  // A corner with an offset in a column of no width goes on by the widths of the columns after it
  // (0-based cells here, 1-based in the sizes).
  const auto spanOn = [&sizes](int32_t& col, int32_t& dx, int32_t pixels) {
    // A corner with offset 0, or in a column that has a width, is already right.
    if (dx == 0 || TClientAnchor::Cw(sizes, col + 1) > 0) return;
    double x = pixels;
    // The pixels are used up column by column until the rest fits. If 16 pixels are left in a
    // column 64 wide, the offset becomes 1024 * 16 / 64 = 256.
    const int32_t lastCol = TVevConsts::Get_Max_Columns();
    while (col < lastCol && TClientAnchor::Cw(sizes, col + 1) < x) x -= TClientAnchor::Cw(sizes, col++ + 1);
    const double w = TClientAnchor::Cw(sizes, col + 1);
    dx = w <= 0 ? 0 : std::clamp(static_cast<int32_t>(std::lround(1024.0 * x / w)), 0, 1024);
  };
  spanOn(col1, dx1, anchor.Dx1Pix(sizes));
  spanOn(col2, dx2, anchor.Dx2Pix(sizes));
  if (col1 == Col1 && dx1 == Dx1 && col2 == Col2 && dx2 == Dx2) {
    TEscherDataRecord::SaveToStream(dataStream, saveData, breakList);
    return;
  }
  self->Data = Biff8Data(col1, dx1, col2, dx2);
  TEscherDataRecord::SaveToStream(dataStream, saveData, breakList);
  // The bytes are put back to what the fields say, since Data was replaced only for this one
  // write.
  self->Sync();
}

// Gives an order over anchors for comparing records: another kind of record gives -1, then the
// base comparison decides, then the fields one after the other, where the first difference settles
// it.
int32_t TEscherImageAnchorRecord::CompareRec(const TEscherRecord* other) const {
  const auto* o = dynamic_cast<const TEscherImageAnchorRecord*>(other);
  if (!o) return -1;
  if (const int32_t c = TEscherRecord::CompareRec(other)) return c;
  const int32_t mine[] = {Flags, Row1, Col1, Row2, Col2, Dx1, Dy1, Dx2, Dy2, OnChartSheet ? 1 : 0};
  const int32_t theirs[] = {o->Flags, o->Row1, o->Col1, o->Row2, o->Col2, o->Dx1, o->Dy1, o->Dx2, o->Dy2,
                            o->OnChartSheet ? 1 : 0};
  for (int32_t i = 0; i < 10; ++i)
    if (const int32_t c = Compare(mine[i], theirs[i])) return c;
  return 0;
}

TVevAnchorType TEscherImageAnchorRecord::AnchorType() const {
  // The two low bits hold the type; 0 and 1 both read as MoveAndResize.
  switch (Flags & 3) {
  case 2: return TVevAnchorType::MoveNoResize;
  case 3: return TVevAnchorType::NoMoveNoResize;
  default: return TVevAnchorType::MoveAndResize;
  }
}

TClientAnchor TEscherImageAnchorRecord::GetAnchor() const {
  TClientAnchor result(OnChartSheet, AnchorType(), Row1, Dy1, Col1, Dx1, Row2, Dy2, Col2, Dx2);
  result.CellAnchorType = CellAnchorType;
  return result;
}

void TEscherImageAnchorRecord::SetAnchor(const TClientAnchor& anchor) {
  // Only the two low bits are replaced; the other flag bits that came with a loaded record are
  // kept.
  Flags = (Flags & ~3) | static_cast<int32_t>(anchor.AnchorType);
  Row1 = anchor.Row1;
  Col1 = anchor.Col1;
  Row2 = anchor.Row2;
  Col2 = anchor.Col2;
  Dx1 = anchor.Get_Dx1();
  Dy1 = anchor.Get_Dy1();
  Dx2 = anchor.Get_Dx2();
  Dy2 = anchor.Get_Dy2();
  OnChartSheet = anchor.OnChartSheet;
}

std::unique_ptr<TEscherRecord> TEscherImageAnchorRecord::DoCopyTo(int32_t rowOfs, int32_t colOfs,
                                                                  TEscherDwgCache* dwgCache,
                                                                  TEscherDwgGroupCache* dwgGroupCache,
                                                                  TSheetInfo* sheetInfo) const {
  std::unique_ptr<TEscherRecord> result =
      TEscherBaseClientAnchorRecord::DoCopyTo(rowOfs, colOfs, dwgCache, dwgGroupCache, sheetInfo);
  auto& copy = static_cast<TEscherImageAnchorRecord&>(*result);
  if (!OnChartSheet) {
    // The copy keeps its size; one that would stand past an edge of the sheet (the box of a note
    // copied onto the first rows) is moved back inside.
    const auto place = [](int32_t& first, int32_t& last, int64_t offset, int64_t max) {
      // Rows 2 to 5 copied by -4 would be -2 to 1; adding the missing 2 to both ends gives 0 to 3.
      // At the far edge both ends move back alike, but the first stops at 0, so an object larger
      // than the sheet is cut.
      int64_t f = first + offset, l = last + offset;
      if (f < 0) {
        l -= f;
        f = 0;
      }
      if (l > max) {
        f = std::max<int64_t>(0, f - (l - max));
        l = max;
      }
      first = static_cast<int32_t>(f);
      last = static_cast<int32_t>(l);
    };
    place(copy.Row1, copy.Row2, rowOfs, TVevConsts::Get_Max_Rows());
    place(copy.Col1, copy.Col2, colOfs, TVevConsts::Get_Max_Columns());
  }
  return result;
}

// Moves the anchor when cells are inserted or, with a negative count, deleted. Objects that end
// above or left of the range are not touched, and chart-sheet objects have no cells to move. How
// the corners move depends on the anchor type; with force the object moves as a whole whatever its
// type.
void TEscherImageAnchorRecord::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                                  TSheetInfo* sheetInfo, bool force) {
  if (OnChartSheet || Row2 < range.Top || Col2 < range.Left) return;
  TEscherBaseClientAnchorRecord::ArrangeInsertRange(range, rowCount, colCount, sheetInfo, force);
  const int64_t maxRow = TVevConsts::Get_Max_Rows(), maxCol = TVevConsts::Get_Max_Columns();
  // The shift is the size of the range times the count, in 64 bits so that large counts do not
  // overflow: a range of 3 rows with a count of -1 gives -3.
  const int64_t dr = static_cast<int64_t>(range.RowCount()) * rowCount;
  const int64_t dc = static_cast<int64_t>(range.ColCount()) * colCount;
  const auto clampTo = [](int64_t v, int64_t low, int64_t high) {
    // std::clamp needs its lower bound not to exceed the upper one, so the lower bound is brought
    // down when the range starts past the last cell.
    return static_cast<int32_t>(std::clamp(v, std::min(low, high), high));
  };
  const auto inCols = [&](int32_t col) { return col >= range.Left && col <= range.Right; };
  const auto inRows = [&](int32_t row) { return row >= range.Top && row <= range.Bottom; };
  const TVevAnchorType type = force ? TVevAnchorType::MoveNoResize : AnchorType();
  if (type == TVevAnchorType::MoveAndResize) {
    // Each corner moves by itself; a corner pulled into deleted cells lands on their first edge.
    const auto moveCorner = [&](int32_t& cell, int32_t& offset, int64_t delta, int32_t low, int64_t high) {
      // With rows 5 to 7 deleted the delta is -3: a corner in row 9 goes to 6, while one in row 6
      // would go to 3 and is held at row 5 with offset 0.
      const int64_t v = cell + delta;
      if (v < low) offset = 0;
      cell = clampTo(v, low, high);
    };
    if (Row1 >= range.Top && inCols(Col1)) moveCorner(Row1, Dy1, dr, range.Top, maxRow);
    if (inCols(Col1)) moveCorner(Row2, Dy2, dr, range.Top, maxRow);
    if (Col1 >= range.Left && inRows(Row1)) moveCorner(Col1, Dx1, dc, range.Left, maxCol);
    if (inRows(Row1)) moveCorner(Col2, Dx2, dc, range.Left, maxCol);
  } else if (type == TVevAnchorType::MoveNoResize) {
    // The object moves whole and keeps the cells it spans.
    if ((Row1 >= range.Top && inCols(Col1)) || force) {
      // The second corner follows by the distance the first really moved after clamping, not by
      // dr, so the span is kept unless the sheet's last row cuts it.
      const int32_t old = Row1;
      Row1 = clampTo(Row1 + dr, range.Top, maxRow);
      Row2 = clampTo(static_cast<int64_t>(Row2) + Row1 - old, Row1, maxRow);
    }
    if ((Col1 >= range.Left && inRows(Row1)) || force) {
      const int32_t old = Col1;
      Col1 = clampTo(Col1 + dc, range.Left, maxCol);
      Col2 = clampTo(static_cast<int64_t>(Col2) + Col1 - old, Col1, maxCol);
    }
  }
  // Objects that neither move nor resize keep their cells.
}

void TEscherImageAnchorRecord::ArrangeMoveRange(int32_t rowOffset, int32_t colOffset) {
  if (AnchorType() != TVevAnchorType::NoMoveNoResize) ShiftCells(rowOffset, colOffset);
}

// Shifts both corners on a sheet and holds each cell inside the grid by itself. Unlike in
// DoCopyTo, an object pushed over an edge therefore shrinks: rows 2 to 5 moved by -4 become 0 to
// 1.
void TEscherImageAnchorRecord::ShiftCells(int32_t rowOffset, int32_t colOffset) {
  if (OnChartSheet) return;
  const int64_t maxRow = TVevConsts::Get_Max_Rows(), maxCol = TVevConsts::Get_Max_Columns();
  const auto shift = [](int32_t& cell, int64_t delta, int64_t max) {
    cell = static_cast<int32_t>(std::clamp<int64_t>(cell + delta, 0, max));
  };
  shift(Row1, rowOffset, maxRow);
  shift(Row2, rowOffset, maxRow);
  shift(Col1, colOffset, maxCol);
  shift(Col2, colOffset, maxCol);
}

// Tells whether the object goes along when a range is copied, and through inside whether it lies
// wholly within that range. Chart-sheet objects count as inside but are not copied.
bool TEscherImageAnchorRecord::AllowCopy(bool copyFixed, int32_t firstRow, int32_t lastRow, int32_t firstCol,
                                         int32_t lastCol, bool& inside) const {
  inside = OnChartSheet || (Row1 >= firstRow && Row2 <= lastRow && Col1 >= firstCol && Col2 <= lastCol);
  if (OnChartSheet) return false;
  // The raw bits are tested rather than AnchorType, because 1 and 0 read as the same type there
  // but get different answers here. Fixed objects are copied only when copyFixed asks for it.
  switch (Flags & 3) {
  case 0:
  case 2: return inside;
  case 3: return inside && copyFixed;
  default: return false;
  }
}

// Only an object lying wholly within the deleted range goes with it; fixed objects stay in any
// case.
bool TEscherImageAnchorRecord::AllowDelete(int32_t firstRow, int32_t lastRow, int32_t firstCol, int32_t lastCol) const {
  if (OnChartSheet || AnchorType() == TVevAnchorType::NoMoveNoResize) return false;
  return Row1 >= firstRow && Row2 <= lastRow && Col1 >= firstCol && Col2 <= lastCol;
}

// The anchor does not know what it belongs to, so the OBJ record of the shape that contains it is
// asked.
bool TEscherImageAnchorRecord::IsThisComment() const {
  const auto* obj = RUrObj::OfShape(Parent);
  return obj && obj->Get_ObjType() == TObjType::Comment;
}

// ---- header and footer anchors

TEscherHeaderAnchorRecord::TEscherHeaderAnchorRecord(const TEscherRecordHeader& header,
                                                     TEscherDwgGroupCache* dwgGroupCache, TEscherDwgCache* dwgCache,
                                                     TEscherContainerRecord* parent)
    : TEscherBaseClientAnchorRecord(header, dwgGroupCache, dwgCache, parent) {
  Init();
}

std::unique_ptr<TEscherRecord> TEscherHeaderAnchorRecord::MemberwiseClone() const {
  return std::unique_ptr<TEscherRecord>(new TEscherHeaderAnchorRecord(*this));
}

// Takes the two 32-bit values as they are, without reading a meaning into them, so GetBiff8Data
// writes back the same eight bytes.
void TEscherHeaderAnchorRecord::AfterCreate() {
  if (Data.size() != DataLength) LoadError();
  HFValue1 = static_cast<uint32_t>(BitOps::GetCardinal(Data, 0));
  HFValue2 = static_cast<uint32_t>(BitOps::GetCardinal(Data, 4));
}

std::vector<uint8_t> TEscherHeaderAnchorRecord::GetBiff8Data() const {
  std::vector<uint8_t> out(DataLength, 0);
  BitOps::SetCardinal(out, 0, HFValue1);
  BitOps::SetCardinal(out, 4, HFValue2);
  return out;
}

int32_t TEscherHeaderAnchorRecord::CompareRec(const TEscherRecord* other) const {
  const auto* o = dynamic_cast<const TEscherHeaderAnchorRecord*>(other);
  if (!o) return -1;
  if (const int32_t c = TEscherRecord::CompareRec(other)) return c;
  if (const int32_t c = Compare(HFValue1, o->HFValue1)) return c;
  return Compare(HFValue2, o->HFValue2);
}

// Notes the distances of both corners in absolute units, for RestoreObjectCoords to use once sizes
// have changed. It must therefore run while the old sizes still hold. Objects that resize with
// their cells need no such note and are passed over.
void TEscherImageAnchorRecord::SaveObjectCoords(const IRowColSize& sizes) {
  if (OnChartSheet) return;
  const auto col = [&](int32_t c) { return ColWidth(sizes, c); };
  const auto row = [&](int32_t r) { return RowHeight(sizes, r); };
  const TVevAnchorType type = AnchorType();
  if (type == TVevAnchorType::MoveAndResize) return;
  // A move-only object is measured from its first cell, a fixed one from the sheet's corner.
  const int32_t fromCol = type == TVevAnchorType::MoveNoResize ? Col1 : 0;
  const int32_t fromRow = type == TVevAnchorType::MoveNoResize ? Row1 : 0;
  SavedCoords = TAbsoluteAnchorRect{static_cast<int32_t>(type), CalcAbs(col, 1024, fromCol, Col1, Dx1),
                                    CalcAbs(col, 1024, fromCol, Col2, Dx2), CalcAbs(row, 255, fromRow, Row1, Dy1),
                                    CalcAbs(row, 255, fromRow, Row2, Dy2)};
}

// Works out cells and offsets again from the saved distances with the sizes as they are now, so
// the object keeps its size. Without an earlier SaveObjectCoords it does nothing.
void TEscherImageAnchorRecord::RestoreObjectCoords(const IRowColSize& sizes) {
  if (OnChartSheet || !SavedCoords) return;
  const auto col = [&](int32_t c) { return ColWidth(sizes, c); };
  const auto row = [&](int32_t r) { return RowHeight(sizes, r); };
  const int32_t maxCol = TVevConsts::Get_Max_Columns(), maxRow = TVevConsts::Get_Max_Rows();
  const TAbsoluteAnchorRect saved = *SavedCoords;
  int64_t edge = 0;
  int32_t cell = 0;
  switch (AnchorType()) {
  case TVevAnchorType::MoveNoResize: {
    // The first corner stays in its cell and only its offset changes: offset 512 in a column 64
    // wide is 32768 units, which is offset 256 once the column is 128 wide. If the cell has no
    // size now, the old offset is kept.
    if (col(Col1) > 0) CalcCellAndPart(col, 1024, maxCol, Col1, true, saved.X1, cell, Dx1, edge);
    if (row(Row1) > 0) CalcCellAndPart(row, 255, maxRow, Row1, true, saved.Y1, cell, Dy1, edge);
    // The second corner is found from the first corner's cell: the saved width plus the distance
    // the first corner now has inside its cell.
    CalcCellAndPart(col, 1024, maxCol, Col1, false, saved.X2 - saved.X1 + CalcAbs(col, 1024, Col1, Col1, Dx1), Col2,
                    Dx2, edge);
    CalcCellAndPart(row, 255, maxRow, Row1, false, saved.Y2 - saved.Y1 + CalcAbs(row, 255, Row1, Row1, Dy1), Row2,
                    Dy2, edge);
    // The first offset may have been cut to its cell, so the distances are noted again and a later
    // restore starts from the place the object now has.
    SaveObjectCoords(sizes);
    break;
  }
  case TVevAnchorType::NoMoveNoResize: {
    // A fixed object is measured from the sheet's corner. The first call leaves in edge the start
    // of the cell it found; taking that from X2 lets the second search begin at Col1 instead of
    // column 0.
    CalcCellAndPart(col, 1024, maxCol, 0, false, saved.X1, Col1, Dx1, edge);
    CalcCellAndPart(col, 1024, maxCol, Col1, false, saved.X2 - edge, Col2, Dx2, edge);
    CalcCellAndPart(row, 255, maxRow, 0, false, saved.Y1, Row1, Dy1, edge);
    CalcCellAndPart(row, 255, maxRow, Row1, false, saved.Y2 - edge, Row2, Dy2, edge);
    break;
  }
  default: break;
  }
}

namespace {

// Comment boxes are measured from the cell right of their cell; the last column has none.
int32_t CommentStartCol(int32_t col) { return std::min(col + 1, TVevConsts::Get_Max_Columns()); }

} // namespace

// Gives a comment box's distances from the comment's own cell and hands them to the caller;
// SavedCoords is not touched. Corners left of the start column or above the row come out negative.
TAbsoluteAnchorRect TEscherImageAnchorRecord::SaveCommentCoords(const IRowColSize& sizes, int32_t row,
                                                                 int32_t col) const {
  const auto colWidth = [&](int32_t c) { return ColWidth(sizes, c); };
  const auto rowHeight = [&](int32_t r) { return RowHeight(sizes, r); };
  const int32_t startCol = CommentStartCol(col);
  return TAbsoluteAnchorRect{static_cast<int32_t>(AnchorType()), CalcAbs(colWidth, 1024, startCol, Col1, Dx1),
                             CalcAbs(colWidth, 1024, startCol, Col2, Dx2), CalcAbs(rowHeight, 255, row, Row1, Dy1),
                             CalcAbs(rowHeight, 255, row, Row2, Dy2)};
}

// Places a comment box at the distances taken by SaveCommentCoords, which may be measured from
// another cell than the one they came from. Both corners are searched from the same start, so edge
// is not used further here.
void TEscherImageAnchorRecord::RestoreCommentCoords(const TAbsoluteAnchorRect& rect, const IRowColSize& sizes,
                                                    int32_t row, int32_t col) {
  if (OnChartSheet) return;
  const auto colWidth = [&](int32_t c) { return ColWidth(sizes, c); };
  const auto rowHeight = [&](int32_t r) { return RowHeight(sizes, r); };
  const int32_t maxCol = TVevConsts::Get_Max_Columns(), maxRow = TVevConsts::Get_Max_Rows();
  const int32_t startCol = CommentStartCol(col);
  int64_t edge = 0;
  CalcCellAndPart(colWidth, 1024, maxCol, startCol, false, rect.X1, Col1, Dx1, edge);
  CalcCellAndPart(colWidth, 1024, maxCol, startCol, false, rect.X2, Col2, Dx2, edge);
  CalcCellAndPart(rowHeight, 255, maxRow, row, false, rect.Y1, Row1, Dy1, edge);
  CalcCellAndPart(rowHeight, 255, maxRow, row, false, rect.Y2, Row2, Dy2, edge);
}

// After cells were inserted or deleted, gives back their size to the objects that do not resize
// but now lie over other column widths or row heights. It relies on distances saved beforehand.
// Comment boxes are left out, as they are measured from their comment's cell by the two methods
// above.
void TEscherImageAnchorRecord::RestoreAfterInsert(const TXlsCellRange& range, int32_t rowCount,
                                                  const IRowColSize& sizes) {
  if (OnChartSheet || IsThisComment() || Row2 < range.Top || Col2 < range.Left) return;
  const TVevAnchorType type = AnchorType();
  if (type == TVevAnchorType::MoveNoResize) {
    const int32_t maxCol = TVevConsts::Get_Max_Columns(), maxRow = TVevConsts::Get_Max_Rows();
    // True when the range takes the full width or the full height of the sheet, that is, when
    // whole rows or whole columns are inserted.
    const bool whole =
        (range.Left <= 0 && range.Right >= maxCol) || (range.Top <= 0 && range.Bottom >= maxRow);
    const bool inside = Row1 >= range.Top && Row2 <= range.Bottom && Col1 >= range.Left && Col2 <= range.Right;
    // Beyond the range is not enough: an object that reaches the last row may have been cut there,
    // so it does not count as merely moved. The same holds for the last column on the next line.
    const bool below = Row1 > range.Bottom && Row2 < maxRow;
    const bool right = Col1 > range.Right && Col2 < maxCol;
    // When only part of the sheet shifts, inserted rows leave objects to the right where they are,
    // and inserted columns leave those below where they are, so these return without a restore.
    const bool rows = rowCount != 0;
    // Whole rows or columns carry their sizes along with the objects past them.
    if ((whole && (inside || right || below)) || (!whole && rows && right) || (!rows && below)) return;
  } else if (type != TVevAnchorType::NoMoveNoResize) {
    return;
  }
  RestoreObjectCoords(sizes);
}

} // namespace sarvex
