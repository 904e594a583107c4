// The format a cell shows under the style of the table that covers it: the style's elements
// (whole table, stripes, first and last column, header and totals rows and their corner cells)
// are merged in order into a copy of the cell's format, never replacing what the cell sets itself.
#include "sarvex/records/DXFRecord.h"
#include "sarvex/workbook/TableStyle.h"
#include "sarvex/workbook/XlsxTable.h"

namespace sarvex {

namespace {

// The values are passed unchanged as indexes to the style's Element lookup, so renumbering them
// would pick other elements.
enum TElement : int32_t {
  WholeTable = 0,
  HeaderRow = 1,
  TotalRow = 2,
  FirstColumn = 3,
  LastColumn = 4,
  FirstRowStripe = 5,
  SecondRowStripe = 6,
  FirstColumnStripe = 7,
  SecondColumnStripe = 8,
  FirstHeaderCell = 9,
  LastHeaderCell = 10,
  FirstTotalCell = 11,
  LastTotalCell = 12,
};

// Pattern value 0 counts as no fill just as None does, so in both cases a table style may fill the
// cell.
bool NoPattern(const TVevFillPattern& fill) {
  return fill.Pattern == TVevPatternStyle::None || static_cast<int32_t>(fill.Pattern) == 0;
}

// Merges style elements one after another into a result. What the cell sets itself is always
// tested on the original format, not on the result, so a later element can overwrite the fill,
// lines, font colour and underline an earlier one put there.
class TStyleApplier {
public:
  TStyleApplier(const TVevFormat& original, const TXlsxTableStyleRecord& style, const TDXFRecordList& dxfs,
                const TExcelColor& normalFontColor)
      : FOriginal(original), FStyle(style), FDxfs(dxfs), FNormalFontColor(normalFontColor) {}

  // The stripe size of an element; 1 when the style lacks it.
  int32_t Size(int32_t element) const {
    // The result is at least 1, which keeps the sum of two stripe sizes, used as a divisor by the
    // table's ModifyFormat, from being zero.
    const TXlsxTableStyleElementRecord* e = FStyle.Element(element);
    return e && e->Size > 0 ? e->Size : 1;
  }

  void Apply(int32_t element, const TTableCorners& corners) {
    const TXlsxTableStyleElementRecord* e = FStyle.Element(element);
    // An element that is absent or whose format index is out of range adds nothing and leaves the
    // result as it was.
    if (!e || e->DxfId < 0 || e->DxfId >= FDxfs.Get_Count()) return;
    const TDXFRecord* dxf = FDxfs.Get_Item(e->DxfId);
    if (dxf) ApplyDxf(*dxf, corners);
  }

  const TVevFormat& Result() const { return FResult; }

private:
  // The result starts as the cell's format at the first change only. Until then it stays null,
  // which is how callers learn that the style changed nothing.
  TVevFormat& Ensure() {
    if (FResult.IsNull()) FResult = FOriginal;
    return FResult;
  }

  void ApplyDxf(const TDXFRecord& dxf, const TTableCorners& c) {
    if (dxf.HasAnyFill() && NoPattern(FOriginal.FillPattern)) dxf.ModifyPattern(Ensure().FillPattern);
    const bool marksBorder = (dxf.ApplyBorders.HasValue() && !dxf.ApplyBorders.Get_IsEmpty()) ||
                             (dxf.OutsideBorders && !dxf.OutsideBorders->IsEmpty());
    // Inner lines alone are enough to get here, but the format must also carry a borders value.
    if (marksBorder && dxf.Borders.HasValue()) ApplyBorders(dxf, c);
    if (!dxf.Font.IsNull() && !dxf.ApplyFont.IsNull() && !dxf.ApplyFont.Get_IsEmpty()) ApplyFont(dxf);
  }

  // One edge: the outer border on the area's edge, else the inner line between cells.
  void Edge(const TVevOneBorder& own, TVevOneBorder TVevBorders::*edge, bool onEdge, bool applyOuter,
            const TVevOneBorder& outer, bool hasInner, const TVevOneBorder& inner) {
    if (own.Style != TVevBorderStyle::None) return;
    // An edge of the area without an outer border gets nothing; the inner line is not used in its
    // place.
    const TVevOneBorder* take = onEdge ? (applyOuter ? &outer : nullptr) : (hasInner ? &inner : nullptr);
    if (!take) return;
    TVevFormat& r = Ensure();
    if (r.Borders.IsNull()) r.Borders = TVevBorders::Create();
    r.Borders.*edge = *take;
  }

  void ApplyBorders(const TDXFRecord& dxf, const TTableCorners& c) {
    const TVevBorders& own = FOriginal.Borders;
    // A cell format without a borders value takes no lines from the style.
    if (own.IsNull()) return;
    const TVevApplyBorders& a = dxf.ApplyBorders;
    const bool applies = a.HasValue();
    const TVevOutsideBorders inner = dxf.OutsideBorders ? *dxf.OutsideBorders : TVevOutsideBorders();
    // Left and right edges share the inner vertical line, top and bottom the inner horizontal one.
    // In an area three columns wide the middle cell gets the vertical line on both sides, the
    // first cell only on its right.
    Edge(own.Left, &TVevBorders::Left, c.FirstColumn, applies && a.ApplyLeft, dxf.Borders.Left, inner.HasVertical,
         inner.Vertical);
    Edge(own.Right, &TVevBorders::Right, c.LastColumn, applies && a.ApplyRight, dxf.Borders.Right,
         inner.HasVertical, inner.Vertical);
    Edge(own.Top, &TVevBorders::Top, c.FirstRow, applies && a.ApplyTop, dxf.Borders.Top, inner.HasHorizontal,
         inner.Horizontal);
    Edge(own.Bottom, &TVevBorders::Bottom, c.LastRow, applies && a.ApplyBottom, dxf.Borders.Bottom,
         inner.HasHorizontal, inner.Horizontal);
  }

  // Adds to the font; nothing the cell's font has is taken away.
  void ApplyFont(const TDXFRecord& dxf) {
    const TVevApplyFont& a = dxf.ApplyFont;
    const TVevFont& own = FOriginal.Font;
    // Bold and italic are or-ed in, so they add up over the elements and a later element cannot
    // switch them off.
    if (a.HasStyleBoldAndItalic()) {
      const TVevFontStyles add = dxf.Font.Style & (TVevFontStyles::Bold | TVevFontStyles::Italic);
      if (add != TVevFontStyles::None) Ensure().Font.Style = Ensure().Font.Style | add;
    }
    if (a.HasStyleStrikeout() && (dxf.Font.Style & TVevFontStyles::StrikeOut) != TVevFontStyles::None)
      Ensure().Font.Style = Ensure().Font.Style | TVevFontStyles::StrikeOut;
    // The colour test reads the original font, so a header row can still recolour text that the
    // whole-table element has coloured.
    if (a.ApplyColor && !own.IsNull() && own.Color == FNormalFontColor) Ensure().Font.Color = dxf.Font.Color;
    if (a.ApplyUnderline && !own.IsNull() && own.Underline == TVevUnderline::None)
      Ensure().Font.Underline = dxf.Font.Underline;
  }

  const TVevFormat& FOriginal;
  const TXlsxTableStyleRecord& FStyle;
  const TDXFRecordList& FDxfs;
  TExcelColor FNormalFontColor;
  TVevFormat FResult = TVevFormat::Null();
};

} // namespace

// Expects a cell inside the table and does not check it; the stripe remainders below rely on that.
// Elements run from general to specific, and where two set the same fill, line or colour the later
// one wins, so their order matters.
TVevFormat TXlsxTable::ModifyFormat(int32_t row, int32_t col, const TVevFormat& format,
                                    const TTableStyleLookup& lookup, const TExcelColor& normalFontColor) const {
  if (!StyleInfo || format.IsNull()) return TVevFormat::Null();
  const TXlsxTableStyleRecord* style = nullptr;
  const TDXFRecordList* dxfs = nullptr;
  if (!lookup || !lookup(StyleInfo->Name, style, dxfs) || !style || !dxfs) return TVevFormat::Null();
  const int32_t r1 = FRange.Top, r2 = FRange.Bottom, c1 = FRange.Left, c2 = FRange.Right;
  // With rows 2 to 10, one header row and one shown totals row, row 2 is the header, row 10 the
  // totals and rows 3 to 9 are data. Hidden totals count as 0, which makes row 10 a data row.
  const int32_t h = std::max(HeaderRowCount, 0), t = std::max(TotalsRowRealCount(), 0);
  const bool headerRow = row < r1 + h;
  const bool totalsRow = row > r2 - t;
  const bool dataRow = !headerRow && !totalsRow;
  TStyleApplier a(format, *style, *dxfs, normalFontColor);
  a.Apply(WholeTable, {row == r1, col == c1, row == r2, col == c2});
  const TTableStyleInfo& info = *StyleInfo;
  if (info.ShowColumnStripes && dataRow) {
    const int32_t s1 = a.Size(FirstColumnStripe), s2 = a.Size(SecondColumnStripe);
    // The position within one pair of stripes. With sizes 2 and 1 and the table starting at column
    // 3, columns 3 and 4 give 0 and 1 (first stripe), column 5 gives 2 (second stripe) and column
    // 6 starts again at 0.
    const int32_t p = (col - c1) % (s1 + s2);
    // Data rows never lie on the header's last row or the totals' first row: no stripe row edge.
    const bool firstRow = row == r1 + h - 1, lastRow = row == r2 - t + 1;
    if (p < s1) a.Apply(FirstColumnStripe, {firstRow, p == 0, lastRow, p == s1 - 1});
    else a.Apply(SecondColumnStripe, {firstRow, p == s1, lastRow, p == s1 + s2 - 1});
  }
  if (info.ShowRowStripes && dataRow) {
    const int32_t s1 = a.Size(FirstRowStripe), s2 = a.Size(SecondRowStripe);
    // Counted from the first data row, so the header does not shift the banding: with top row 2
    // and one header row, row 3 gives 0. Row stripes come after column stripes and win where both
    // set the same property.
    const int32_t q = (row - r1 - h) % (s1 + s2);
    if (q < s1) a.Apply(FirstRowStripe, {q == 0, col == c1, q == s1 - 1, col == c2});
    else a.Apply(SecondRowStripe, {q == s1, col == c1, q == s1 + s2 - 1, col == c2});
  }
  // The band runs through header and totals rows too, and being one column wide it has both side
  // edges. In a table of one column the first-column element, applied next, wins over this one.
  if (info.ShowLastColumn && col == c2) a.Apply(LastColumn, {row == r1, true, row == r2, true});
  if (info.ShowFirstColumn && col == c1) a.Apply(FirstColumn, {row == r1, true, row == r2, true});
  // The bottom edge is that of the header block, not of the table: with two header rows starting
  // at row 2 it lies on row 3.
  if (headerRow) a.Apply(HeaderRow, {row == r1, col == c1, row == r1 + h - 1, col == c2});
  if (totalsRow) a.Apply(TotalRow, {row == r2, col == c1, row == r2 - t + 1, col == c2});
  // Corner cells come last to override both their row and their column. They also need the
  // column's own switch, so hiding the first column's emphasis drops its header and totals corners
  // as well.
  if (headerRow && col == c1 && info.ShowFirstColumn) a.Apply(FirstHeaderCell, {row == r1, true, row == r1 + h - 1, true});
  if (headerRow && col == c2 && info.ShowLastColumn) a.Apply(LastHeaderCell, {row == r1, true, row == r1 + h - 1, true});
  if (totalsRow && col == c1 && info.ShowFirstColumn) a.Apply(FirstTotalCell, {row == r2, true, row == r2 - t + 1, true});
  if (totalsRow && col == c2 && info.ShowLastColumn) a.Apply(LastTotalCell, {row == r2, true, row == r2 - t + 1, true});
  return a.Result();
}

TVevFormat TXlsxTableList::ModifyFormat(int32_t row, int32_t col, const TVevFormat& format,
                                        const TTableStyleLookup& lookup, const TExcelColor& normalFontColor) const {
  // Looking the table up by cell meets the precondition of the table's own method. A null result
  // means either no table here or a style that adds nothing.
  const TXlsxTable* table = FindTable(row, col);
  return table ? table->ModifyFormat(row, col, format, lookup, normalFontColor) : TVevFormat::Null();
}

} // namespace sarvex
