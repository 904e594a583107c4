/*
 * Keeps a chart's cached values as a grid of cells behind a record that tells their kind. The
 * loader's constructor reads only the kind; ReadCells then takes the cells and must be called
 * while the loader stands on the first of them. DoCopyTo fills a new grid, whereas a member-wise
 * clone shares this one, so an edit through either shows in both.
 */
#include "sarvex/chart/ChartSIIndexRecord.h"

#include "sarvex/records/BaseRecordLoader.h"
#include "sarvex/workbook/RCX.h"

namespace sarvex {

TRowListPtr TChartCellList::CreateRecord(int32_t capacity) const {
  return std::make_unique<TChartCellRecordList>(capacity);
}

void TChartCellList::SetCell(int32_t row, TCell cell) {
  TBaseRowColRecordList* list = row < Get_Count() ? Get_Item(row) : nullptr;
  if (!list) {
    AddRow(row, CreateRecord(0));
    list = Get_Item(row);
  }
  int32_t index = 0;
  // When the column is not found, index is the place where it belongs, so inserting there keeps
  // the columns in order.
  if (list->Find(cell.Get_Col(), index)) list->Replace(index, cell);
  else list->Insert(index, cell);
}

TChartSIIndexRecord::TChartSIIndexRecord(int32_t kind) : Kind(kind), Cells(std::make_shared<TChartCellList>()) {}

TChartSIIndexRecord::TChartSIIndexRecord(int32_t id, std::span<const uint8_t> body)
    : Kind(0), Cells(std::make_shared<TChartCellList>()) {
  if (id != Id_SIINDEX || body.size() < 2) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  Kind = BitOps::GetWord(body, 0);
}

bool TChartSIIndexRecord::IsCacheCellId(int32_t id) {
  return id == 0x0201 || id == 0x0203 || id == 0x0204 || id == 0x0205;
}

void TChartSIIndexRecord::ReadCells(TBaseRecordLoader& loader, TRCX& rcx) {
  while (IsCacheCellId(loader.RecordHeader.Id)) {
    TCell cell = loader.LoadCellForChartRecord(&rcx);
    try {
      Cells->SetCell(rcx.Row, cell);
    } catch (...) {
      cell.FreeRec();
      throw;
    }
  }
}

void TChartSIIndexRecord::DeleteSeries(int32_t seriesIndex) {
  const auto& rows = Cells->Rows();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    TBaseRowColRecordList& list = *it->second;
    int32_t index = 0;
    if (list.Find(seriesIndex, index)) list.RemoveAt(index);
    // Whether or not a cell was removed, index now stands at the first later series. Deleting
    // series 1 from columns 0, 1 and 3 leaves 0 and 2.
    for (int32_t i = index; i < list.Count(); ++i) list.DecCol(i);
  }
}

std::unique_ptr<TBaseRecord> TChartSIIndexRecord::DoCopyTo(TSheetInfo* sheetInfo) const {
  auto copy = std::make_unique<TChartSIIndexRecord>(Kind);
  copy->Cells->CopyFrom(*Cells, sheetInfo);
  return copy;
}

std::unique_ptr<TBaseRecord> TChartSIIndexRecord::MemberwiseClone() const {
  auto copy = std::make_unique<TChartSIIndexRecord>(Kind);
  copy->Cells = Cells;
  return copy;
}

void TChartSIIndexRecord::SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t) const {
  dataStream.WriteHeader(static_cast<uint16_t>(Id_SIINDEX), 2);
  dataStream.Write16(static_cast<uint16_t>(Kind));
  Cells->SaveToStream(dataStream, saveData, nullptr);
}

// The 6 is the 4-byte record header plus the 2-byte kind, and has to match what SaveToStream
// writes.
int32_t TChartSIIndexRecord::TotalSize() const { return static_cast<int32_t>(Cells->TotalSizeAll() + 6); }

int32_t TChartSIIndexRecord::TotalSizeNoHeaders() const {
  return static_cast<int32_t>(Cells->TotalSizeNoHeaders() + 2);
}

} // namespace sarvex
