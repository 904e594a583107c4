#pragma once
// The hyperlinks of a sheet. Until hyperlinks are modelled their HLINK and HLINKTOOLTIP records
// are kept as read, in file order, and written back unchanged with the whole sheet; a range save
// leaves them out.
#include <cstdint>
#include <memory>

#include "sarvex/model/MiscRecordList.h"

namespace sarvex {

class TXlsCellRange;

class THLinkList : public TSarvexObject {
public:
  void Add(std::unique_ptr<TBaseRecord> record) { Records.Add(std::move(record)); }
  int32_t Get_Count() const { return Records.Get_Count(); }
  std::unique_ptr<THLinkList> Clone(TSheetInfo* sheetInfo) const {
    auto copy = std::make_unique<THLinkList>();
    copy->Records.CopyFrom(Records, sheetInfo);
    return copy;
  }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const {
    if (!range) Records.SaveToStream(dataStream, saveData);
  }
  int64_t TotalSize(const TXlsCellRange* range) const { return range ? 0 : Records.Get_TotalSize(); }

  TMiscRecordList Records;
};

} // namespace sarvex
