#pragma once
// The merged areas of one MERGEDCELLS record. Until merged areas are modelled the record is
// kept as read and written back unchanged with the whole sheet; a range save leaves it out.
#include <cstdint>
#include <memory>

#include "sarvex/model/BaseRecord.h"

namespace sarvex {

class TXlsCellRange;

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

  std::unique_ptr<TBaseRecord> Record;
};

} // namespace sarvex
