#include "sarvex/chart/ChartSeriesRecord.h"

#include <cstring>

#include "sarvex/chart/ChartAIRecord.h"

namespace sarvex {

int32_t TChartDataFormatRecord::Get_PointNumber() const {
  const int32_t point = GetWord(0);
  return point == 0xFFFF ? -1 : point;
}

int32_t TChartSerAuxErrBarRecord::Get_Direction() const {
  const int32_t kind = Data.at(0);
  return kind == 1 || kind == 2 ? 1 : 0;
}

int32_t TChartSerAuxErrBarRecord::Get_BarType() const {
  switch (Data.at(0)) {
  case 1: case 3: return 2;
  case 2: case 4: return 3;
  default: return 0;
  }
}

int32_t TChartSerAuxErrBarRecord::Get_ErrorType() const { return Data.at(1); }

bool TChartSerAuxErrBarRecord::Get_IsTShaped() const { return Data.at(2) != 0; }

double TChartSerAuxErrBarRecord::Get_NumValue() const {
  if (Data.size() < 12) XlsMessages::ThrowException(XlsErr::ErrExcelInvalid);
  double value = 0;
  std::memcpy(&value, Data.data() + 4, sizeof value);
  return value;
}

int32_t TChartSeriesRecord::ParentSeries() const {
  const TChartSerParentRecord* parent = FindRec<TChartSerParentRecord>();
  return parent ? parent->Get_ParentSeries() - 1 : -1;
}

TChartDataFormatRecord* TChartSeriesRecord::SeriesFormat() const {
  if (!Children) return nullptr;
  for (int32_t i = Children->Get_Count() - 1; i >= 0; --i)
    if (auto* format = dynamic_cast<TChartDataFormatRecord*>(Children->Get_Item(i));
        format && format->Get_PointNumber() == -1)
      return format;
  return nullptr;
}

std::unique_ptr<TBaseRecord> TChartSeriesRecord::MemberwiseClone() const {
  auto copy = std::make_unique<TChartSeriesRecord>(Id, std::vector<uint8_t>{});
  CopyBaseTo(*copy);
  copy->Related = Related;
  return copy;
}

std::unique_ptr<TChartBaseRecord> TChartSeriesRecord::CopyTo(TChartCache* cache, TSheetInfo* sheetInfo) const {
  std::unique_ptr<TChartBaseRecord> copy = TxChartBaseRecord::CopyTo(cache, sheetInfo);
  if (auto* series = dynamic_cast<TChartSeriesRecord*>(copy.get())) series->Related.clear();
  return copy;
}

std::unique_ptr<TChartBaseRecord> CreateChartSeriesRecord(int32_t id, std::vector<uint8_t> data,
                                                          std::unique_ptr<TContinueRecord>& continuation) {
  switch (id) {
  case TChartSeriesRecord::Id_SERIES: return std::make_unique<TChartSeriesRecord>(id, std::move(data), continuation);
  case TChartDataFormatRecord::Id_DATAFORMAT:
    return std::make_unique<TChartDataFormatRecord>(id, std::move(data), continuation);
  case TChartSerParentRecord::Id_SERPARENT:
    return std::make_unique<TChartSerParentRecord>(id, std::move(data), continuation);
  case TChartSerAuxErrBarRecord::Id_SERAUXERRBAR:
    return std::make_unique<TChartSerAuxErrBarRecord>(id, std::move(data), continuation);
  default: return nullptr;
  }
}

} // namespace sarvex
