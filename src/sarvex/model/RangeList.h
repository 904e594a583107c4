#pragma once
// An owning list of range entries of a sheet (merged cells and the like), kept in the order they
// were added, copied, written and measured as a whole.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/XlsMessages.h"
#include "sarvex/model/DataStream.h"

namespace sarvex {

class TSheetInfo;
struct TXlsCellRange;
struct TSaveData;

template <class T>
class TRangeList : public TSarvexObject {
public:
  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  T* Get_Item(int32_t index) const {
    if (index < 0 || index >= Get_Count()) XlsMessages::ThrowException(XlsErr::ErrInternal);
    return FList[static_cast<size_t>(index)].get();
  }
  void Add(std::unique_ptr<T> entry) { FList.push_back(std::move(entry)); }
  void RemoveAt(int32_t index) {
    Get_Item(index);
    FList.erase(FList.begin() + index);
  }
  void Clear() { FList.clear(); }
  // Appends a copy of every entry of source; copying a list onto itself is a fault.
  void CopyFrom(const TRangeList& source, TSheetInfo* sheetInfo) {
    if (&source == this) XlsMessages::ThrowException(XlsErr::ErrInternal);
    for (const auto& entry : source.FList) FList.push_back(entry->Clone(sheetInfo));
  }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const {
    for (const auto& entry : FList) entry->SaveToStream(dataStream, saveData, range);
  }
  int64_t TotalSize(const TXlsCellRange* range) const {
    int64_t size = 0;
    for (const auto& entry : FList) size += entry->TotalSize(range);
    return size;
  }

private:
  std::vector<std::unique_ptr<T>> FList;
};

} // namespace sarvex
