#pragma once
// The merged areas of one MERGEDCELLS record. Until merged areas are modelled the record is
// kept as read and written back unchanged with the whole sheet; a range save leaves it out.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/XlsCellRange.h"
#include "sarvex/model/BaseRecord.h"

namespace sarvex {

class TMergedCells : public TSarvexObject {
public:
  explicit TMergedCells(std::unique_ptr<TBaseRecord> record) : Record(std::move(record)) {}

  std::unique_ptr<TMergedCells> Clone(TSheetInfo* sheetInfo) const {
    return std::make_unique<TMergedCells>(TBaseRecord::Clone(Record.get(), sheetInfo));
  }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const {
    if (!range && Record) Record->SaveToStream(dataStream, saveData, 0);
  }
  int64_t TotalSize(const TXlsCellRange* range) const { return !range && Record ? Record->TotalSize() : 0; }

  // The areas the kept record holds: a count, then first row, last row, first column and last
  // column of each area. Only the areas the body really holds count, whatever the count says.
  std::vector<TXlsCellRange> GetRanges() const {
    std::vector<TXlsCellRange> result;
    const auto* raw = dynamic_cast<const TxBaseRecord*>(Record.get());
    if (!raw || raw->Data.size() < 2) return result;
    const size_t available = (raw->Data.size() - 2) / 8;
    const size_t count = std::min<size_t>(raw->GetWord(0), available);
    result.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      const auto pos = static_cast<int32_t>(2 + 8 * i);
      result.emplace_back(raw->GetWord(pos), raw->GetWord(pos + 4), raw->GetWord(pos + 2), raw->GetWord(pos + 6));
    }
    return result;
  }

  std::unique_ptr<TBaseRecord> Record;
};

} // namespace sarvex
