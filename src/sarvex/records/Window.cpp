/*
 * Loads cell selections from SELECTION records and writes a sheet window out in its XLS and Pocket
 * Excel forms. A window owns its view records and one TSheetSelection, which holds up to four pane
 * selections; loading fills them through AddBiff8Record, and callers change them through Select.
 * Saving, sizing and the past-grid check share MustSavePane as the filter on which panes count.
 * Positions from the larger XLSX grid stay as they are in memory and are capped only while an XLS
 * stream is written. WINDOW2 has to exist before either kind of save.
 */
#include "sarvex/records/Window.h"

#include <algorithm>

#include "sarvex/core/VevMessages.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/PxlStream.h"
#include "sarvex/records/SaveData.h"

namespace sarvex {

namespace {
// A row or column of the larger XLSX grid on the XLS grid: past its edge, at the edge.
int32_t GridRow(int32_t row) { return std::min(row, Biff8Utils::MaxRow); }
int32_t GridCol(int32_t col) { return std::min(col, Biff8Utils::MaxCol); }
// Both are zero-based, for 1048576 rows and 16384 columns. PointsPastXlsGrid uses them to tell a
// whole column, whose bottom is 1048575, from a range that ends at, say, row index 100000 and
// would be cut short.
constexpr int32_t LastXlsxRow = 1048575, LastXlsxCol = 16383;
bool RowPast(int32_t row) { return row > Biff8Utils::MaxRow; }
bool ColPast(int32_t col) { return col > Biff8Utils::MaxCol; }
} // namespace

TBiff8SelectionRecord::TBiff8SelectionRecord(int32_t id, std::vector<uint8_t> data) : TxBaseRecord(id, std::move(data)) {
  // The body is 9 fixed bytes, the last two holding the reference count, then 6 bytes per
  // reference, so two references need 21 bytes. The test against 9 has to come first, because
  // reading the count touches bytes 7 and 8.
  if (Data.size() < 9 || Data.size() < 9 + 6 * static_cast<size_t>(GetWord(7)))
    XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
}

// Each reference is two row words followed by two column bytes, while the range takes top, left,
// bottom, right; hence the crossed offsets. The second reference starts at byte 15. The
// constructor has already checked that the body holds them all.
std::vector<TXlsCellRange> TBiff8SelectionRecord::Get_SelectedCells() const {
  const int32_t n = GetWord(7);
  std::vector<TXlsCellRange> r;
  r.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t at = 9 + 6 * i;
    r.emplace_back(GetWord(at), Data[at + 4], GetWord(at + 2), Data[at + 5]);
  }
  return r;
}

std::unique_ptr<TPaneSelection> TPaneSelection::Clone(const TPaneSelection* source) {
  return source ? std::make_unique<TPaneSelection>(*source) : nullptr;
}

// Ranges accumulate over the records of a pane, while the active cell and its reference index come
// from the last one read. SaveToStream repeats the same active cell in each record of a split
// selection, so reading them back in turn restores it.
void TPaneSelection::AddRecord(const TBiff8SelectionRecord& record) {
  ActiveRow = record.Get_ActiveCellRow();
  ActiveCol = record.Get_ActiveCellCol();
  const auto refs = record.Get_SelectedCells();
  Ranges.insert(Ranges.end(), refs.begin(), refs.end());
  ActiveRef = record.Get_ActiveCellRef();
}

void TPaneSelection::Select(const std::vector<TXlsCellRange>& ranges, int32_t row, int32_t col, int32_t activeRef) {
  if (ranges.empty()) return;
  // Row and column fall back independently: with a first range at row 4, column 2, a call with row
  // -1 and column 7 makes row 4, column 7 active.
  ActiveRow = row < 0 ? ranges[0].Top : row;
  ActiveCol = col < 0 ? ranges[0].Left : col;
  ActiveRef = activeRef;
  Ranges = ranges;
}

// The 13 bytes are the 4-byte header and the 9 fixed body bytes. With 1400 ranges and position 0,
// the first call returns 13 + 6 * 1367 = 8215 and moves position to 1367; the second returns 13 +
// 6 * 33 = 211 and moves it to 1400. A position equal to the count does not move, so callers must
// stop there themselves.
int32_t TPaneSelection::ActualRecordSize(int32_t& position) const {
  const int32_t count = static_cast<int32_t>(Ranges.size());
  if (position > count) TVevMessages::ThrowException(VevErr::InternalError);
  const int32_t refs = std::min(MaxRefsPerRecord, count - position);
  position += refs;
  return 13 + 6 * refs;
}

void TPaneSelection::SaveToStream(IDataStream& dataStream, TSaveData& saveData, uint8_t pane) const {
  if (Ranges.empty() || (saveData.ExcludedRecords & TExcludedRecords::CellSelections) != 0) return;
  const int32_t count = static_cast<int32_t>(Ranges.size());
  int32_t position = 0;
  while (position < count) {
    // Kept before ActualRecordSize moves position: first and position then bound the references of
    // this record and give the count written to it.
    const int32_t first = position;
    const int32_t size = ActualRecordSize(position);
    // Cells past the XLS grid (selected on a sheet of the larger XLSX grid) are selected at its
    // edge; whole rows and columns end at the grid's last column and row.
    const int32_t activeRow = GridRow(ActiveRow), activeCol = GridCol(ActiveCol);
    // The capping above works only on the high side, so a negative row or column reaches these
    // checks unchanged.
    Biff8Utils::CheckRow(activeRow);
    Biff8Utils::CheckCol(activeCol);
    // The header carries the body length, without its own 4 bytes.
    dataStream.WriteHeader(0x001D, static_cast<uint16_t>(size - 4));
    dataStream.WriteColByte(pane);
    dataStream.WriteRow(activeRow);
    dataStream.WriteCol(activeCol);
    dataStream.Write16(static_cast<uint16_t>(ActiveRef));
    dataStream.Write16(static_cast<uint16_t>(position - first));
    for (int32_t i = first; i < position; ++i) {
      const TXlsCellRange& r = Ranges[static_cast<size_t>(i)];
      Biff8Utils::CheckRow(GridRow(r.Top));
      dataStream.WriteRow(GridRow(r.Top));
      dataStream.WriteRow(GridRow(r.Bottom));
      Biff8Utils::CheckCol(GridCol(r.Left));
      // References hold columns as single bytes, whereas the active column above takes a whole
      // word; the reading side relies on the same difference.
      dataStream.WriteColByte(GridCol(r.Left));
      Biff8Utils::CheckCol(GridCol(r.Right));
      dataStream.WriteColByte(GridCol(r.Right));
    }
  }
}

// Walks the ranges with the same ActualRecordSize as the save, so both split at the same places:
// 1400 ranges give 8215 + 211 = 8426 bytes, and no ranges give 0.
int64_t TPaneSelection::TotalSize() const {
  int64_t total = 0;
  int32_t position = 0;
  while (position < static_cast<int32_t>(Ranges.size())) total += ActualRecordSize(position);
  return total;
}

std::unique_ptr<TSheetSelection> TSheetSelection::Clone(const TSheetSelection* source) {
  if (!source) return nullptr;
  auto copy = std::make_unique<TSheetSelection>();
  // Each pane is copied in full, so the two selections share nothing; a pane without a selection
  // stays null in the copy.
  for (size_t i = 0; i < 4; ++i) copy->Panes[i] = TPaneSelection::Clone(source->Panes[i].get());
  return copy;
}

void TSheetSelection::AddBiff8Record(std::unique_ptr<TBiff8SelectionRecord> record) {
  const int32_t pane = record->Get_PanePosition();
  if (pane < 0 || pane > 3) return;
  // The pane's slot is made by its first record and reused by later ones, which is how a selection
  // split over several records ends up in one object.
  auto& slot = Panes[static_cast<size_t>(pane)];
  if (!slot) slot = std::make_unique<TPaneSelection>();
  slot->AddRecord(*record);
}

void TSheetSelection::Select(int32_t pane, const std::vector<TXlsCellRange>& ranges, int32_t row, int32_t col,
                             int32_t activeRef) {
  // Empty ranges are turned away before the slot is made, so the call cannot leave behind a pane
  // selection that has no ranges.
  if (pane < 0 || pane > 3 || ranges.empty()) return;
  auto& slot = Panes[static_cast<size_t>(pane)];
  if (!slot) slot = std::make_unique<TPaneSelection>();
  slot->Select(ranges, row, col, activeRef);
}

// The pointer stays owned by Panes. Null means either a number outside 0..3 or a pane with no
// selection, and the getters below turn both into an empty result.
TPaneSelection* TSheetSelection::CalcPane(int32_t pane) const {
  return pane < 0 || pane > 3 ? nullptr : Panes[static_cast<size_t>(pane)].get();
}

std::vector<TXlsCellRange> TSheetSelection::GetSelection(int32_t pane) const {
  const auto* p = CalcPane(pane);
  return p ? p->Ranges : std::vector<TXlsCellRange>{};
}

TCellAddress TSheetSelection::GetActiveCellBase1(int32_t pane) const {
  const auto* p = CalcPane(pane);
  return p ? p->GetActiveCellBase1() : TCellAddress();
}

// 0 is also a valid index, so the result alone does not tell a missing pane from one whose active
// reference is the first.
int32_t TSheetSelection::ActiveCellId(int32_t pane) const {
  const auto* p = CalcPane(pane);
  return p ? p->ActiveRef : 0;
}

// Decides from the current splits, not from which panes happen to hold selections, so a leftover
// selection of a pane that is no longer shown is not saved.
bool TSheetSelection::MustSavePane(int32_t pane, const TWindow* window) const {
  if (!CalcPane(pane) || !window) return false;
  const bool frozen = window->Window2 && window->Window2->Get_IsFrozen();
  // A frozen window saves one pane only, the one its splits lead to: two frozen rows and no frozen
  // columns give pane 2. Without a PANE record it saves none.
  if (frozen) return window->Pane && window->Pane->ActivePaneForSelection() == pane;
  if (!window->Pane) return pane == 3;
  return window->Pane->IncludesPaneForSelection(pane);
}

void TSheetSelection::SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TWindow* window) const {
  for (int32_t pane : {3, 1, 2, 0})
    if (MustSavePane(pane, window)) Panes[static_cast<size_t>(pane)]->SaveToStream(dataStream, saveData, static_cast<uint8_t>(pane));
}

int64_t TSheetSelection::TotalSize(const TWindow* window) const {
  int64_t total = 0;
  for (int32_t pane : {3, 1, 2, 0})
    if (MustSavePane(pane, window)) total += Panes[static_cast<size_t>(pane)]->TotalSize();
  return total;
}

void TSheetSelection::SwitchPanes(bool toFrozen) {
  const auto at = [](TPanePosition pane) { return static_cast<size_t>(pane); };
  const TPanePosition from = toFrozen ? TPanePosition::UpperLeft : TPanePosition::LowerRight;
  const TPanePosition to = toFrozen ? TPanePosition::LowerRight : TPanePosition::UpperLeft;
  // The target's old selection is replaced even when the source pane has none. With the other two
  // panes cleared as well, at most one pane holds a selection afterwards.
  Panes[at(to)] = std::move(Panes[at(from)]);
  Panes[at(TPanePosition::UpperRight)].reset();
  Panes[at(TPanePosition::LowerLeft)].reset();
}

std::unique_ptr<TWindow> TWindow::Clone(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TWindow>();
  // The base class returns a pointer to the base type, so ownership is released and taken up again
  // as the target's own type. The cast relies on a clone having the same type as its source.
  const auto cloneAs = [&](const auto& source, auto& target) {
    using T = typename std::remove_reference_t<decltype(target)>::element_type;
    auto c = TBaseRecord::Clone(source.get(), sheetInfo);
    target.reset(static_cast<T*>(c.release()));
  };
  cloneAs(Window2, copy->Window2);
  cloneAs(Plv, copy->Plv);
  cloneAs(Scl, copy->Scl);
  cloneAs(Pane, copy->Pane);
  copy->Selection = TSheetSelection::Clone(Selection.get());
  copy->ZoomToFit = ZoomToFit;
  if (FutureStorage) copy->FutureStorage = TFutureStorage::Clone(FutureStorage.get());
  if (ViewsFutureStorage) copy->ViewsFutureStorage = TFutureStorage::Clone(ViewsFutureStorage.get());
  return copy;
}

void TWindow::SaveToStream(IDataStream& dataStream, TSaveData& saveData, bool isDialog) const {
  if (!Window2) TVevMessages::ThrowException(VevErr::InternalError);
  Window2->SaveToStream(dataStream, saveData, 0);
  if (!isDialog) {
    if (Plv) Plv->SaveToStream(dataStream, saveData, 0);
    if (Scl) Scl->SaveToStream(dataStream, saveData, 0);
  }
  if (Pane) {
    // Frozen rows and columns past the XLS grid freeze all of it.
    if (Window2->Get_IsFrozen() && (RowPast(Pane->RowSplit) || ColPast(Pane->ColSplit))) {
      // The capping is done on a temporary copy, so the window keeps its real split after the
      // save. It applies only when frozen, since only then are the splits counts of rows and
      // columns.
      TPaneRecord pane(*Pane);
      pane.RowSplit = GridRow(pane.RowSplit);
      pane.ColSplit = GridCol(pane.ColSplit);
      pane.SaveToStream(dataStream, saveData, 0);
    } else {
      Pane->SaveToStream(dataStream, saveData, 0);
    }
  }
  // Selection is used without a null test here and in TotalSize. The constructor creates it and
  // Clone copies it, so code that replaces it must leave an object in place.
  Selection->SaveToStream(dataStream, saveData, this);
}

bool TWindow::PointsPastXlsGrid() const {
  if (Window2 && (RowPast(Window2->FirstRow) || ColPast(Window2->FirstCol))) return true;
  if (Pane && (RowPast(Pane->FirstVisibleRow) || ColPast(Pane->FirstVisibleCol))) return true;
  // An unfrozen split is a position on screen rather than a cell count, so a large value there
  // says nothing about the grid.
  if (Pane && Window2 && Window2->Get_IsFrozen() && (RowPast(Pane->RowSplit) || ColPast(Pane->ColSplit))) return true;
  if (!Selection) return false;
  for (int32_t pane = 0; pane < 4; ++pane) {
    if (!Selection->MustSavePane(pane, this)) continue;
    // The slot cannot be null here, because MustSavePane returns false for a pane without a
    // selection.
    const TPaneSelection& s = *Selection->Panes[static_cast<size_t>(pane)];
    // A pane without ranges writes no record, so its active cell does not matter.
    if (s.Ranges.empty()) continue;
    if (RowPast(s.ActiveRow) || ColPast(s.ActiveCol)) return true;
    // A range to the grid's last row or column is a whole column or row in both formats.
    for (const TXlsCellRange& r : s.Ranges)
      if (RowPast(r.Top) || ColPast(r.Left) || (RowPast(r.Bottom) && r.Bottom != LastXlsxRow) ||
          (ColPast(r.Right) && r.Right != LastXlsxCol))
        return true;
  }
  return false;
}

// A missing WINDOW2 counts as nothing here, whereas SaveToStream raises an error for it. Capping a
// frozen split does not affect the sum, as a PANE record has a fixed size.
int32_t TWindow::TotalSize(bool isDialog) const {
  int64_t total = 0;
  if (!isDialog) {
    if (Plv) total += Plv->TotalSize();
    if (Scl) total += Scl->TotalSize();
  }
  if (Window2) total += Window2->TotalSize();
  if (Pane) total += Pane->TotalSize();
  total += Selection->TotalSize(this);
  return static_cast<int32_t>(total);
}

// An existing record is kept whatever its form; the sheet kind matters only when a new one is
// made.
void TWindow::EnsureRequiredRecords(int32_t sheetKind) {
  if (!Window2) Window2 = std::make_unique<TWindow2Record>(sheetKind == 1);
}

// The other window loses both records. One that it lacks is cleared here too, so WINDOW2 can be
// null afterwards and EnsureRequiredRecords may be needed before a save.
void TWindow::MergeFromPxl(TWindow& other) {
  Window2 = std::move(other.Window2);
  Pane = std::move(other.Pane);
}

void TPaneSelection::SaveToPxl(TPxlStream& pxlStream) const {
  constexpr int32_t MaxPxlRow = 16383, MaxPxlCol = 255;
  if (ActiveRow < 0 || ActiveRow > MaxPxlRow || ActiveCol < 0 || ActiveCol > MaxPxlCol) return;
  TXlsCellRange range(ActiveRow, ActiveCol, ActiveRow, ActiveCol);
  // The first range is used only when it is ordered and wholly inside the grid. B2:D20000 ends at
  // row index 19999, past 16383, so with B2 active the record holds just B2:B2.
  if (!Ranges.empty()) {
    const TXlsCellRange& first = Ranges.front();
    if (first.Left >= 0 && first.Left <= first.Right && first.Right <= MaxPxlCol && first.Top >= 0 &&
        first.Top <= first.Bottom && first.Bottom <= MaxPxlRow)
      range = first;
  }
  // There is no length word: a type byte, two corners and the active cell make 10 bytes. The
  // checks above ensure that rows fit their words and columns their bytes.
  pxlStream.WriteByte(0x1D);
  pxlStream.Write16(static_cast<uint16_t>(range.Top));
  pxlStream.WriteByte(static_cast<uint8_t>(range.Left));
  pxlStream.Write16(static_cast<uint16_t>(range.Bottom));
  pxlStream.WriteByte(static_cast<uint8_t>(range.Right));
  pxlStream.Write16(static_cast<uint16_t>(ActiveRow));
  pxlStream.WriteByte(static_cast<uint8_t>(ActiveCol));
}

void TSheetSelection::SaveToPxl(TPxlStream& pxlStream) const {
  if (Panes[3]) Panes[3]->SaveToPxl(pxlStream);
}

void TWindow::SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const {
  // Tested before anything is written, so a window without WINDOW2 leaves no partial output in the
  // stream.
  if (!Window2) TVevMessages::ThrowException(VevErr::InternalError);
  Window2->SaveToPxl(pxlStream, 0, saveData);
  if (Pane) Pane->SaveToPxl(pxlStream, 0, saveData);
}

} // namespace sarvex
