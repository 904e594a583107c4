/*
 * Parses, edits and writes the records that describe how a sheet is viewed. Loading constructors
 * check the body length before later code reads fixed offsets, and the XLS writers must produce
 * exactly the length announced in the header. WINDOW2 and PANE are unpacked into fields, while PLV
 * and SCL keep their raw bytes and change them in place. First visible cells are capped to the XLS
 * grid on writing only. PANE also works out which panes exist from its two splits, which the
 * selection code relies on.
 */
#include "sarvex/records/Window2Record.h"

#include <algorithm>
#include <cmath>

#include "sarvex/core/VevConsts.h"
#include "sarvex/core/VevMessages.h"
#include "sarvex/records/Biff8Utils.h"
#include "sarvex/records/PxlStream.h"
#include "sarvex/records/SaveData.h"

namespace sarvex {

namespace {
void RequireLength(size_t have, size_t need) {
  if (have < need) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
}
} // namespace

// Length is the form of the record as well as its size: it decides whether the zoom words are
// written and what the size methods report.
TWindow2Record::TWindow2Record(bool isChart) : Length(isChart ? 10 : 18) {}

TWindow2Record::TWindow2Record(int32_t, const std::vector<uint8_t>& data) : Length(static_cast<int32_t>(data.size())) {
  // The two accepted lengths are the short and long forms. The length is kept, so a loaded record
  // is written back in the form it came in.
  if (Length != 10 && Length != 18) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  FOptions = BitOps::GetWord(data, 0);
  FirstRow = BitOps::GetWord(data, 2);
  FirstCol = BitOps::GetWord(data, 4);
  FGridIndex = BitOps::GetWord(data, 6);
  // Both the index and the colour are kept: the colour answers queries, and the index lets an
  // unchanged record be saved without a new palette lookup.
  FGridColor = TExcelColor::FromBiff8ColorIndex(FGridIndex);
  if (Length > 10) {
    FZoomPageBreak = BitOps::GetWord(data, 10);
    FZoomNormal = BitOps::GetWord(data, 12);
    FKept = BitOps::GetWord(data, 14);
  }
}

std::unique_ptr<TBaseRecord> TWindow2Record::DoCopyTo(TSheetInfo*) const {
  auto copy = std::make_unique<TWindow2Record>(*this);
  // Clears the selected and displayed bits together, so a copy made this way does not join its
  // source as a selected sheet. MemberwiseClone keeps both bits.
  copy->Set_Selected(false);
  return copy;
}

TExcelColor TWindow2Record::GetGridLinesColor() const {
  // The automatic bit wins over any stored colour, so a colour loaded beside that bit stays hidden
  // until the bit is cleared.
  return Bit(0x0020) ? TExcelColor::FromBiff8ColorIndex(64) : FGridColor;
}

void TWindow2Record::SetGridLinesColor(const TExcelColor& color) {
  FGridColor = color;
  // -1 marks the loaded index as stale, which makes SaveToStream look up an index for the new
  // colour. Leaving the old index would save the old colour.
  FGridIndex = -1;
  SetBit(0x0020, false);
}

void TWindow2Record::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t) const {
  // 64 is the automatic colour, used when the automatic bit is set or no index fits a word.
  // Otherwise a loaded index such as 10 is written as it is, and only a colour set later, with
  // index -1, is looked up in the workbook.
  int32_t index = 64;
  if (!Bit(0x0020)) {
    index = FGridIndex >= 0 ? FGridIndex : FGridColor.GetBiff8ColorIndex(saveData.Workbook, TAutomaticColor::None);
    if (index < 0 || index > 0xFFFF) index = 64;
  }
  dataStream.WriteHeader(0x023E, static_cast<uint16_t>(Length));
  dataStream.Write16(FOptions);
  // A view that starts past the XLS grid (a sheet of the larger XLSX grid) starts at its edge.
  dataStream.WriteRow(std::min(FirstRow, Biff8Utils::MaxRow));
  dataStream.WriteCol(std::min(FirstCol, Biff8Utils::MaxCol));
  dataStream.Write16(static_cast<uint16_t>(index));
  dataStream.Write16(0);
  // The five words so far make up the 10-byte form; the four here bring it to 18, matching the
  // length in the header.
  if (Length > 10) {
    dataStream.Write16(static_cast<uint16_t>(FZoomPageBreak));
    dataStream.Write16(static_cast<uint16_t>(FZoomNormal));
    dataStream.Write16(FKept);
    dataStream.Write16(0);
  }
}

TPlvRecord::TPlvRecord(int32_t id, std::vector<uint8_t> data) : TxBaseRecord(id, std::move(data)) {
  // The getters read the word at 12 and the flags at 14 without further checks, so this test
  // covers them.
  RequireLength(Data.size(), 16);
}

TPlvRecord::TPlvRecord(int32_t zoom, bool pageLayoutView, bool showRuler, bool whitespaceHidden)
    : TxBaseRecord(0x088B, std::vector<uint8_t>(16, 0)) {
  // The body starts by repeating the record's own id.
  SetWord(0, 0x088B);
  Set_ZoomPageLayout(zoom);
  // The third flag means hidden, the reverse of Get_ShowWhitespace. Page layout with a ruler and
  // visible whitespace gives 1 + 2 = 3.
  Data[14] = static_cast<uint8_t>((pageLayoutView ? 1 : 0) | (showRuler ? 2 : 0) | (whitespaceHidden ? 4 : 0));
}

TSCLRecord::TSCLRecord(int32_t id, std::vector<uint8_t> data) : TxBaseRecord(id, std::move(data)) {
  RequireLength(Data.size(), 4);
}

TSCLRecord::TSCLRecord(int32_t zoom) : TxBaseRecord(0x00A0, std::vector<uint8_t>(4, 0)) { Set_Zoom(zoom); }

// The zoom is stored as a fraction: 3 over 4 gives 75. Under the default rounding mode halves go
// to the even number, so 1 over 8, or 12.5, gives 12. A loaded ratio is not limited to 10..400.
int32_t TSCLRecord::Get_Zoom() const {
  const int32_t den = GetWord(2);
  if (den == 0) return 100;
  return static_cast<int32_t>(std::nearbyint(GetWord(0) * 100.0 / den));
}

void TSCLRecord::Set_Zoom(int32_t value) {
  // Zero has no special meaning here and becomes 10, unlike in ClampZoom, where it stays 0 for the
  // default.
  SetWord(0, std::clamp(value, 10, 400));
  SetWord(2, 100);
}

TPaneRecord::TPaneRecord(int32_t, const std::vector<uint8_t>& data) {
  RequireLength(data.size(), 10);
  ColSplit = BitOps::GetWord(data, 0);
  RowSplit = BitOps::GetWord(data, 2);
  // The order flips within the record: the splits are column then row, but the first visible cell
  // is row then column. SaveToStream keeps the same order.
  FirstVisibleRow = BitOps::GetWord(data, 4);
  FirstVisibleCol = BitOps::GetWord(data, 6);
  ActivePane = BitOps::GetWord(data, 8);
}

void TPaneRecord::SaveToStream(IDataStream& dataStream, TSaveData&, int32_t) const {
  // Panes that start past the XLS grid start at its edge.
  const int32_t firstRow = std::min(FirstVisibleRow, Biff8Utils::MaxRow);
  const int32_t firstCol = std::min(FirstVisibleCol, Biff8Utils::MaxCol);
  Biff8Utils::CheckRow(firstRow);
  Biff8Utils::CheckCol(firstCol);
  dataStream.WriteHeader(0x0041, 10);
  // The splits are written uncapped, because they may be screen positions. For a frozen window
  // past the grid, TWindow::SaveToStream passes in a copy that is already capped.
  dataStream.Write16(static_cast<uint16_t>(ColSplit));
  dataStream.Write16(static_cast<uint16_t>(RowSplit));
  dataStream.Write16(static_cast<uint16_t>(firstRow));
  dataStream.Write16(static_cast<uint16_t>(firstCol));
  dataStream.Write16(static_cast<uint16_t>(ActivePane));
}

// Goes by the splits alone and ignores ActivePane: ColSplit 2 with RowSplit 0 gives pane 1, and
// both above zero give pane 0.
int32_t TPaneRecord::ActivePaneForSelection() const {
  const bool cols = ColSplit > 0;
  const bool rows = RowSplit > 0;
  if (cols && rows) return 0;
  if (cols) return 1;
  if (rows) return 2;
  return 3;
}

// Pane 3 exists without any split, panes 1 and 2 need a split of columns or rows, and pane 0 needs
// both.
bool TPaneRecord::IncludesPaneForSelection(int32_t pane) const {
  const bool cols = ColSplit > 0;
  const bool rows = RowSplit > 0;
  switch (pane) {
    case 3: return true;
    case 1: return cols;
    case 2: return rows;
    case 0: return cols && rows;
    default: return false;
  }
}

// When pane 0 has lost one split, the pane beside the remaining split takes over: with RowSplit 3
// and ColSplit 0 it becomes 2. Pane 3 needs no case, since it is there for any splits.
void TPaneRecord::EnsureSelectedVisible() {
  const bool cols = ColSplit > 0;
  const bool rows = RowSplit > 0;
  if (ActivePane == 0) {
    if (!cols && !rows)
      ActivePane = 3;
    else if (!rows)
      ActivePane = 1;
    else if (!cols)
      ActivePane = 2;
  } else if (ActivePane == 1 && !cols) {
    ActivePane = 3;
  } else if (ActivePane == 2 && !rows) {
    ActivePane = 3;
  }
}

void TPaneRecord::ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, bool frozen) {
  if (!frozen) return;
  // The split moves with the rows or columns inserted or deleted above it, and the first cell
  // shown past it keeps its distance from the split.
  const int32_t maxRow = TVevConsts::Get_Max_Rows(), maxCol = TVevConsts::Get_Max_Columns();
  // Only a range across all columns moves rows as a whole. One that starts exactly at the split
  // lies below the frozen rows and leaves them alone.
  if (rowCount != 0 && range.Left <= 0 && range.Right >= maxCol && range.Top < RowSplit) {
    // Widened to 64 bits, so a large repeat count cannot overflow before the result is clamped.
    const int64_t count = static_cast<int64_t>(range.RowCount()) * rowCount;
    // The lower bound is the range's top, since rows above it survive a deletion. With RowSplit 5,
    // deleting rows 3 to 7 gives 5 - 5 = 0, which is raised to 3.
    const int32_t split = static_cast<int32_t>(std::clamp<int64_t>(RowSplit + count, range.Top, maxRow));
    // Needs the old RowSplit, so that is updated last. With RowSplit 5 and first row 8, inserting
    // two rows above gives split 7 and first row 8 + 7 - 5 = 10.
    FirstVisibleRow = std::clamp(FirstVisibleRow + split - RowSplit, split, maxRow);
    RowSplit = split;
  }
  if (colCount != 0 && range.Top <= 0 && range.Bottom >= maxRow && range.Left < ColSplit) {
    const int64_t count = static_cast<int64_t>(range.ColCount()) * colCount;
    const int32_t split = static_cast<int32_t>(std::clamp<int64_t>(ColSplit + count, range.Left, maxCol));
    FirstVisibleCol = std::clamp(FirstVisibleCol + split - ColSplit, split, maxCol);
    // ActivePane is not touched, even if a split has dropped to 0; EnsureSelectedVisible brings it
    // back in line.
    ColSplit = split;
  }
}

std::unique_ptr<TBaseRecord> TNotStorableRecord::DoCopyTo(TSheetInfo*) const {
  TVevMessages::ThrowException(VevErr::InternalError);
}
void TNotStorableRecord::SaveToStream(IDataStream&, TSaveData&, int32_t) const {
  TVevMessages::ThrowException(VevErr::InternalError);
}
int32_t TNotStorableRecord::TotalSize() const { TVevMessages::ThrowException(VevErr::InternalError); }
int32_t TNotStorableRecord::TotalSizeNoHeaders() const { TVevMessages::ThrowException(VevErr::InternalError); }

TGuid TUserSViewBeginRecord::Get_CustomView() const {
  TGuid g;
  // The length is tested here because the constructor is inherited and does not ask for these 16
  // bytes. The first 8 are read as one 32-bit and two 16-bit numbers, the last 8 are copied as
  // they stand.
  if (Data.size() < 16) return g;
  g.D1 = static_cast<uint32_t>(GetCardinal(0));
  g.D2 = GetWord(4);
  g.D3 = GetWord(6);
  std::copy_n(Data.begin() + 8, 8, g.D4.begin());
  return g;
}

// Static because the object itself cannot be saved: its inherited SaveToStream raises an error.
// The 4-byte header and one word make up the 6 bytes of StandardSize.
void TUserSViewEndRecord::SaveRecord(IDataStream& dataStream) {
  dataStream.WriteHeader(0x01AB, 2);
  dataStream.Write16(1);
}

void TWindow2Record::SaveToPxl(TPxlStream& pxlStream, int32_t, TPxlSaveData&) const {
  pxlStream.WriteByte(0x3E);
  pxlStream.Write16(static_cast<uint16_t>(FirstRow));
  pxlStream.WriteByte(static_cast<uint8_t>(FirstCol));
  // Only the two frozen flags are carried over, at the same bit positions as in the XLS options;
  // both set give 0x0108.
  pxlStream.Write16(static_cast<uint16_t>((Get_IsFrozen() ? 0x0008 : 0) | (Get_IsFrozenButNoSplit() ? 0x0100 : 0)));
}

void TPaneRecord::SaveToPxl(TPxlStream& pxlStream, int32_t, TPxlSaveData&) const {
  // The type byte, four words and one byte make 10 bytes, with no length word. The field order is
  // that of the XLS record, but the active pane shrinks from a word to a byte.
  pxlStream.WriteByte(0x41);
  pxlStream.Write16(static_cast<uint16_t>(ColSplit));
  pxlStream.Write16(static_cast<uint16_t>(RowSplit));
  pxlStream.Write16(static_cast<uint16_t>(FirstVisibleRow));
  pxlStream.Write16(static_cast<uint16_t>(FirstVisibleCol));
  pxlStream.WriteByte(static_cast<uint8_t>(ActivePane));
}

} // namespace sarvex
