// The row and column outline of the active sheet, its three settings, and subtotals that build
// one. Rows and columns share one walk over an outline line; only the flags they keep differ.
#include "sarvex/api/XlsFile.h"

#include <algorithm>

#include "sarvex/core/CellAddress.h"
#include "sarvex/core/Formula.h"
#include "sarvex/core/SarvexConvert.h"
#include "sarvex/core/VevParam.h"
#include "sarvex/workbook/CellList.h"
#include "sarvex/workbook/ColInfoList.h"
#include "sarvex/workbook/RowRecord.h"
#include "sarvex/workbook/Sheet.h"
#include "sarvex/workbook/SheetGlobals.h"

namespace sarvex {

namespace {

// Levels are kept in three bits, hence 7 as the highest. The collapse calls accept one more, 8, as
// the level at which nothing is hidden.
constexpr int32_t MaxOutlineLevel = 7;

// The rows or the columns of a sheet as an outline: 1-based positions, their levels, hidden and
// collapsed flags, and on which side a group's summary lies.
class TOutlineLine {
public:
  // The pure virtual members below are the only access to a sheet's flags. The walks are written
  // once in this base on top of them and need nothing else from a row or a column.
  virtual ~TOutlineLine() = default;
  virtual int32_t Count() const = 0;
  virtual int32_t Level(int32_t i) const = 0;
  virtual bool Hidden(int32_t i) const = 0;
  virtual bool Collapsed(int32_t i) const = 0;
  virtual void SetHidden(int32_t i, bool value) = 0;
  virtual void SetCollapsed(int32_t i, bool value) = 0;
  // The derived constructors set this from the sheet's options, so a change of the option is seen
  // by the next outline object built, not by one already in use.
  bool SummaryAfter = true;

  // Steps from a node towards its detail.
  int32_t TowardsDetail() const { return SummaryAfter ? -1 : 1; }
  bool Inside(int32_t i) const { return i >= 1 && i <= Count(); }

  // A node is the summary position next to a deeper one, on the side where its detail lies. With
  // levels 1, 2, 2, 1 and the summary after, position 4 is a node because its level 1 is below the
  // 2 of position 3. Hidden and collapsed flags play no part.
  bool IsNode(int32_t i) const {
    if (SummaryAfter) return i >= 3 && Level(i) < Level(i - 1);
    return i >= 2 && Level(i) < Level(i + 1);
  }

  // A node's group is collapsed when no position of its detail is shown.
  bool IsNodeCollapsed(int32_t node) const {
    if (!IsNode(node)) return false;
    const int32_t level = Level(node);
    // The walk covers just this node's own detail: the first position at the node's level or above
    // belongs to something else and ends it. It reads the hidden flags and not the collapsed mark,
    // so rows hidden one by one also count as a collapsed group. Reaching the edge of the sheet
    // with nothing shown gives true as well.
    for (int32_t i = node + TowardsDetail(); Inside(i); i += TowardsDetail()) {
      if (Level(i) <= level) return true;
      if (!Hidden(i)) return false;
    }
    return true;
  }

  // Shows the outline down to a level (1..8) between first and last.
  void CollapseTo(int32_t level, int32_t childrenMode, int32_t first, int32_t last) {
    for (int32_t i = first; i <= last; ++i) {
      const int32_t own = Level(i);
      // A level 0 position is nobody's detail, so its hidden flag stays as it was found.
      if (own == 0) continue;
      const bool node = IsNode(i);
      // With level 3, positions at levels 3 to 7 are hidden while those at 1 and 2 are shown. With
      // level 8 no position gets here, so the whole outline opens.
      if (own >= level) {
        SetHidden(i, true);
        // Modes 1 and 2 set or clear the mark on nodes that are themselves hidden, and another
        // value leaves it alone. The mark matters later, as Expand opens an inner group only when
        // its node is not marked.
        if (node && childrenMode == 1) SetCollapsed(i, true);
        if (node && childrenMode == 2) SetCollapsed(i, false);
      } else {
        SetHidden(i, false);
        // A shown node is closed only if its direct detail was hidden by this call: for level 3
        // that is a node at level 2. Other shown positions lose the mark, so no stale one remains.
        SetCollapsed(i, node && own == level - 1);
      }
    }
  }

  // Opens one group and keeps the state of the groups inside it. Only detail exactly one level
  // deeper is shown here; what lies deeper is left to the recursive call for an inner node that is
  // not marked collapsed. With levels 2, 2, 1, 2, 1, 0 and the summary after, expanding position 6
  // shows 5 and 3, and shows 4 or 1 and 2 only if 5 or 3 has no mark. Each call goes one level
  // deeper, so the recursion is never deeper than the levels allow.
  void Expand(int32_t node) {
    const int32_t level = Level(node);
    SetCollapsed(node, false);
    SetHidden(node, false);
    for (int32_t i = node + TowardsDetail(); Inside(i) && Level(i) > level; i += TowardsDetail()) {
      if (Level(i) != level + 1) continue;
      SetHidden(i, false);
      if (IsNode(i) && !Collapsed(i)) Expand(i);
    }
  }

  // Hides the detail at every depth but leaves the marks of inner nodes untouched. Expand relies
  // on those marks to bring back the same inner groups as before.
  void Collapse(int32_t node) {
    const int32_t level = Level(node);
    for (int32_t i = node + TowardsDetail(); Inside(i) && Level(i) > level; i += TowardsDetail()) SetHidden(i, true);
    // The node shows its group as closed, as expanding clears the mark.
    SetCollapsed(node, true);
  }
};

// Row options keep the level in bits 0 to 2, collapsed in 0x10 and hidden in 0x20, so 0x32 is a
// hidden, collapsed row at level 2. The object refers to the sheet's cell list and must not
// outlive it.
class TRowOutline : public TOutlineLine {
public:
  // A sheet without globals counts as having its summary below. The option is only tested here, so
  // looking at an outline does not add globals to the sheet.
  explicit TRowOutline(TSheet& sheet) : FCells(*sheet.Cells) {
    SummaryAfter = !sheet.SheetGlobals || sheet.SheetGlobals->WsBool.RowSumsBelow;
  }
  int32_t Count() const override { return FCells.Get_Count(); }
  int32_t Level(int32_t i) const override { return Options(i) & 0x07; }
  bool Hidden(int32_t i) const override { return (Options(i) & 0x20) != 0; }
  bool Collapsed(int32_t i) const override { return (Options(i) & 0x10) != 0; }
  void SetHidden(int32_t i, bool value) override { SetFlag(i, 0x20, value); }
  void SetCollapsed(int32_t i, bool value) override { SetFlag(i, 0x10, value); }

private:
  // Positions are 1-based and the cell list is 0-based. Position 0, which a look at the neighbour
  // of the first row can ask for, reads as level 0 with no flags.
  int32_t Options(int32_t i) const { return i >= 1 ? FCells.RowOptions(i - 1) & 0xFF : 0; }
  // Rows without a record get one only when a flag is set.
  void SetFlag(int32_t i, int32_t flag, bool value) {
    const int32_t options = Options(i);
    if (((options & flag) != 0) == value) return;
    FCells.SetRowOptions(i - 1, value ? options | flag : options & ~flag);
  }
  TCellList& FCells;
};

// Column options place the same facts in other bits: hidden in 0x01, the level in bits 8 to 10 and
// collapsed in 0x1000. A value of 0x1201 is thus a hidden, collapsed column at level 2.
class TColOutline : public TOutlineLine {
public:
  // The caller supplies the count, which bounds the walks. It is fixed for the life of the object.
  TColOutline(TSheet& sheet, int32_t count) : FColumns(*sheet.Columns), FCount(count) {
    SummaryAfter = !sheet.SheetGlobals || sheet.SheetGlobals->WsBool.ColSumsRight;
  }
  int32_t Count() const override { return FCount; }
  int32_t Level(int32_t i) const override { return (Options(i) >> 8) & 0x07; }
  bool Hidden(int32_t i) const override { return (Options(i) & 0x01) != 0; }
  bool Collapsed(int32_t i) const override { return (Options(i) & 0x1000) != 0; }
  void SetHidden(int32_t i, bool value) override { SetFlag(i, 0x01, value); }
  void SetCollapsed(int32_t i, bool value) override { SetFlag(i, 0x1000, value); }

private:
  int32_t Options(int32_t i) const { return i >= 1 ? FColumns.GetColOptions(i - 1) : 0; }
  void SetFlag(int32_t i, int32_t flag, bool value) {
    const int32_t options = Options(i);
    if (((options & flag) != 0) == value) return;
    // First and last are the same column, so a neighbour's flags are not written.
    FColumns.SetColOptions(i - 1, i - 1, value ? options | flag : options & ~flag);
  }
  TColInfoList& FColumns;
  int32_t FCount;
};

std::u16string Ref(int32_t row, int32_t col) { return TCellAddress(row, col).Get_CellRef(); }

// The sheet's WSBOOL options, made with their defaults when the sheet has none yet.
TWsBool& SheetOptions(TSheet& sheet) {
  // The getters below come through here too, so merely asking for a setting can add globals to a
  // sheet that had none.
  if (!sheet.SheetGlobals) sheet.SheetGlobals = std::make_unique<TSheetGlobals>();
  return sheet.SheetGlobals->WsBool;
}

} // namespace

// ---- settings

bool TXlsFile::Get_OutlineSummaryRowsBelowDetail() { return SheetOptions(Sheet(FActiveSheet)).RowSumsBelow; }

// Only the option changes. Levels, hidden flags and collapsed marks stay where they are, though
// the nodes are from now on looked for on the other side of their detail.
void TXlsFile::Set_OutlineSummaryRowsBelowDetail(bool value) { SheetOptions(Sheet(FActiveSheet)).RowSumsBelow = value; }

bool TXlsFile::Get_OutlineSummaryColsRightToDetail() { return SheetOptions(Sheet(FActiveSheet)).ColSumsRight; }

void TXlsFile::Set_OutlineSummaryColsRightToDetail(bool value) {
  SheetOptions(Sheet(FActiveSheet)).ColSumsRight = value;
}

bool TXlsFile::Get_OutlineAutomaticStyles() { return SheetOptions(Sheet(FActiveSheet)).ApplyStyles; }

void TXlsFile::Set_OutlineAutomaticStyles(bool value) { SheetOptions(Sheet(FActiveSheet)).ApplyStyles = value; }

// ---- levels

int32_t TXlsFile::GetRowOutlineLevel(int32_t row) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  return TRowOutline(sheet).Level(row);
}

// Replaces the level of each row from first to last, both included. If the first row is after the
// last, the loop does not run.
void TXlsFile::SetRowOutlineLevel(int32_t firstRow, int32_t lastRow, int32_t level) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(firstRow, 1);
  CheckRowAndCol(lastRow, 1);
  CheckRange(level, 0, MaxOutlineLevel, TVevParam::OutlineLevel);
  TCellList& cells = *sheet.Cells;
  for (int32_t row = firstRow - 1; row < lastRow; ++row) {
    // A row without a record is at level 0 already.
    if (level == 0 && (row >= cells.Get_Count() || (cells.RowOptions(row) & 0x07) == 0)) continue;
    // The mask 0xF8 keeps the hidden and collapsed bits: options 0x31 set to level 2 become 0x30 |
    // 2 = 0x32.
    cells.SetRowOptions(row, (cells.RowOptions(row) & 0xF8) | level);
  }
}

int32_t TXlsFile::GetColOutlineLevel(int32_t col) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(1, col);
  // Reading a level does not consult the count, so the column itself serves as one and the sheet's
  // columns need not be counted.
  return TColOutline(sheet, col).Level(col);
}

void TXlsFile::SetColOutlineLevel(int32_t firstCol, int32_t lastCol, int32_t level) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(1, firstCol);
  CheckRowAndCol(1, lastCol);
  CheckRange(level, 0, MaxOutlineLevel, TVevParam::OutlineLevel);
  if (firstCol > lastCol) return;
  sheet.Columns->SetColOutlineLevel(firstCol - 1, lastCol - 1, level);
}

// ---- showing and hiding groups

void TXlsFile::CollapseOutlineRows(int32_t level, int32_t collapseChildren, int32_t firstRow, int32_t lastRow) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(firstRow, 1);
  CheckRowAndCol(lastRow, 1);
  if (lastRow < firstRow) return;
  TRowOutline rows(sheet);
  // A level outside 1 to 8 is pulled to the nearer end, so 0 acts as 1 and 20 as 8. The last row
  // is cut to the rows the cell list holds, which keeps a call over the full sheet height short.
  rows.CollapseTo(std::clamp(level, 1, MaxOutlineLevel + 1), collapseChildren, firstRow,
                  std::min(lastRow, rows.Count()));
}

void TXlsFile::CollapseOutlineCols(int32_t level, int32_t collapseChildren, int32_t firstCol, int32_t lastCol) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(1, firstCol);
  CheckRowAndCol(1, lastCol);
  if (lastCol < firstCol) return;
  TColOutline cols(sheet, GetColCount(FActiveSheet, true));
  cols.CollapseTo(std::clamp(level, 1, MaxOutlineLevel + 1), collapseChildren, firstCol,
                  std::min(lastCol, cols.Count()));
}

bool TXlsFile::IsOutlineNodeRow(int32_t row) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  return TRowOutline(sheet).IsNode(row);
}

bool TXlsFile::IsOutlineNodeCol(int32_t col) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(1, col);
  return TColOutline(sheet, GetColCount(FActiveSheet, true)).IsNode(col);
}

bool TXlsFile::IsOutlineNodeCollapsedRow(int32_t row) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  return TRowOutline(sheet).IsNodeCollapsed(row);
}

bool TXlsFile::IsOutlineNodeCollapsedCol(int32_t col) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(1, col);
  return TColOutline(sheet, GetColCount(FActiveSheet, true)).IsNodeCollapsed(col);
}

void TXlsFile::CollapseOutlineNodeRow(int32_t row, bool collapse) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(row, 1);
  TRowOutline rows(sheet);
  // Collapse and Expand do not test this themselves; without the check, any plain row could be
  // given a collapsed mark.
  if (!rows.IsNode(row)) return;
  if (collapse) rows.Collapse(row);
  else rows.Expand(row);
}

void TXlsFile::CollapseOutlineNodeCol(int32_t col, bool collapse) {
  TSheet& sheet = Sheet(FActiveSheet);
  CheckRowAndCol(1, col);
  TColOutline cols(sheet, GetColCount(FActiveSheet, true));
  if (!cols.IsNode(col)) return;
  if (collapse) cols.Collapse(col);
  else cols.Expand(col);
}

// ---- subtotals

void TXlsFile::Subtotal(const TXlsCellRange& range, int32_t groupColumn, int32_t functionNumber,
                        std::span<const int32_t> columnsToTotal, const TSubtotalCaptionFunction& captionFunction,
                        std::u16string_view grandTotalCaption, const TSubtotalFormatFunction& rowFormat,
                        const TSubtotalFormatFunction& captionFormat, const TSubtotalFormatFunction& totalFormat,
                        const TSubtotalFormatFunction& grandTotalRowFormat,
                        const TSubtotalFormatFunction& grandTotalCaptionFormat,
                        const TSubtotalFormatFunction& grandTotalFormat) {
  CheckFileOpen();
  const int32_t sheet = FActiveSheet;
  // A null range is the used area; an empty sheet has nothing to total.
  if (range.IsNull() && GetRowCount(sheet) == 0) return;
  // The used area starts at row 1, so a heading row in it is treated as data and forms a group of
  // its own. Pass a range to leave it out.
  TXlsCellRange data =
      range.IsNull() ? TXlsCellRange(1, 1, GetRowCount(sheet), std::max(1, GetColCount(sheet, true))) : range;
  CheckRowAndCol(data.Top, data.Left);
  CheckRowAndCol(data.Bottom, data.Right);
  CheckRowAndCol(1, groupColumn);
  for (const int32_t c : columnsToTotal) CheckRowAndCol(1, c);
  if (data.Bottom < data.Top) return;

  const auto value = [&](int32_t row, int32_t col) {
    int32_t xf = -1;
    return GetCellValue(sheet, row, col, xf);
  };
  // A new row at row, with the format of the row above passed through the callback.
  const auto insertRow = [&](int32_t row, const TSubtotalFormatFunction& format) {
    // The row is inserted before anything is written to it. The writers below then take values and
    // formats from row - 1, the last row of the group just ended.
    InsertAndCopyRange(TXlsCellRange(row, 1, row, 1), row, 1, 1, TVevInsertMode::InsertWholeRows, 2, nullptr, 0,
                       false);
    if (format) {
      const TVevFormat f = format(GetFormat(GetRowFormat(sheet, row - 1)), value(row - 1, groupColumn));
      Sheet(sheet).SetRowFormat(row - 1, AddFormat(f), true);
    }
  };
  // The caption in bold over the format of the cell above, then the callback.
  const auto writeCaption = [&](int32_t row, const std::u16string& text, const TSubtotalFormatFunction& format) {
    TVevFormat f = GetCellVisibleFormatDef(sheet, row - 1, groupColumn);
    f.Font.Style |= TVevFontStyles::Bold;
    if (format) f = format(f, value(row - 1, groupColumn));
    SetCellValue(row, groupColumn, TCellValue(text), AddFormat(f));
  };
  const auto writeTotals = [&](int32_t row, int32_t first, const TSubtotalFormatFunction& format) {
    for (const int32_t c : columnsToTotal) {
      TVevFormat f = GetCellVisibleFormatDef(sheet, row - 1, c);
      if (format) f = format(f, value(row - 1, c));
      // The range runs from the group's first row to the row just above the total.
      const std::u16string text = u"=Subtotal(" + Convert::ToString(functionNumber) + u", " + Ref(first, c) + u":" +
                                  Ref(row - 1, c) + u")";
      SetCellValue(row, c, TCellValue(TFormula::Create(text)), AddFormat(f));
    }
  };

  TCellValue remembered = value(data.Top, groupColumn);
  int32_t groupStart = data.Top, row = data.Top + 1, inserted = 0;
  // The bound lies one row past the data so that the last group is closed too, and it moves as
  // totals are inserted. For A, A, B in rows 1 to 3, the total of A goes to row 3, B moves to row
  // 4, its total goes to row 5 and the grand total to row 6.
  while (row <= data.Bottom + inserted + 1 && row <= GetRowCount(sheet) + 1) {
    const TCellValue current = value(row, groupColumn);
    const bool inside = row <= data.Bottom + inserted;
    // Only neighbouring rows are compared, so a group is a run of equal values. Data ordered A, B,
    // A gets three totals; sort by the group column first to get one for each value.
    if (inside && current == remembered) {
      ++row;
      continue;
    }
    insertRow(row, rowFormat);
    // A total placed inside the data pushes its end down by one. The total under the last row does
    // not, and counting it would carry the loop into rows below the range.
    if (inside) ++inserted;
    writeTotals(row, groupStart, totalFormat);
    const std::u16string caption = captionFunction ? captionFunction(value(row - 1, groupColumn))
                                                   : GetStringFromCell(row - 1, groupColumn).Value() + u" Total";
    writeCaption(row, caption, captionFormat);
    // Detail goes to level 2, leaving level 1 for the group totals once a grand total stands over
    // them.
    SetRowOutlineLevel(groupStart, row - 1, 2);
    groupStart = row + 1;
    // The cell that started the new group now lies below the total row. Read again: a moved
    // formula's text follows the move, so the copy read before would never match it.
    remembered = value(row + 1, groupColumn);
    ++row;
    // An empty group cell ends the work after the group before it is closed, also when it lies
    // inside the range. Rows from there on get no totals.
    if (current.IsEmpty()) break;
  }

  if (row > data.Top && !grandTotalCaption.empty()) {
    insertRow(row, grandTotalRowFormat);
    writeCaption(row, std::u16string(grandTotalCaption), grandTotalCaptionFormat);
    // The range includes the group totals, but SUBTOTAL ignores cells that hold SUBTOTAL
    // themselves, so nothing is counted twice.
    writeTotals(row, data.Top, grandTotalFormat);
    TRowOutline rows(Sheet(sheet));
    // The group totals, still at level 0, move to level 1 while detail keeps its 2. The grand
    // total row stays outside the loop and so becomes the summary of them all.
    for (int32_t r = data.Top; r < row; ++r)
      if (rows.Level(r) == 0) SetRowOutlineLevel(r, r, 1);
  }
}

} // namespace sarvex
