#pragma once
// An owning list of range entries of a sheet (merged cells and the like), kept in the order they
// were added, copied, written, measured and shifted as a whole.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/XlsCellRange.h"
#include "sarvex/core/XlsMessages.h"
#include "sarvex/records/DataStream.h"

namespace sarvex {

class TSheetInfo;
struct TSaveData;

template <class T>
class TRangeList : public TSarvexObject {
public:
  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  T* Get_Item(int32_t index) const {
    if (index < 0 || index >= Get_Count()) throw EArgumentOutOfRangeException(u"Index out of bounds");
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
    std::vector<std::unique_ptr<T>> copies;
    copies.reserve(source.FList.size());
    for (const auto& entry : source.FList) copies.emplace_back(static_cast<T*>(entry->Clone(sheetInfo).release()));
    for (auto& copy : copies) FList.push_back(std::move(copy));
  }

  // With no range (null or a null range) every entry writes all its records; otherwise the
  // records for its areas inside the range.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const {
    if (!range || range->IsNull()) {
      for (const auto& entry : FList) entry->SaveToStream(dataStream, saveData);
    } else {
      for (const auto& entry : FList) entry->SaveRangeToStream(dataStream, saveData, *range);
    }
  }
  int64_t TotalSize(const TXlsCellRange* range) const {
    int64_t size = 0;
    const bool all = !range || range->IsNull();
    for (const auto& entry : FList) size += all ? entry->TotalSize() : entry->TotalRangeSize(*range);
    return size;
  }

  // Every entry follows, in order. An insertion that some entry cannot follow (a copy outside
  // the grid) raises before any entry changes. Entries left empty stay in the list.
  void InsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t rowCount,
                          int32_t colCount, int32_t copyMode, TVevInsertMode insertMode, TSheetInfo& sheetInfo) {
    CheckInsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount, copyMode, insertMode, sheetInfo);
    const int32_t count = Get_Count();
    for (int32_t i = 0; i < count; ++i)
      FList[static_cast<size_t>(i)]->InsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount, copyMode,
                                                         insertMode, sheetInfo);
  }
  // Raises what InsertAndCopyRange would raise, changing nothing.
  void CheckInsertAndCopyRange(const TXlsCellRange& sourceRange, int32_t destRow, int32_t destCol, int32_t rowCount,
                               int32_t colCount, int32_t copyMode, TVevInsertMode insertMode,
                               TSheetInfo& sheetInfo) const {
    for (const auto& entry : FList)
      entry->CheckInsertAndCopyRange(sourceRange, destRow, destCol, rowCount, colCount, copyMode, insertMode,
                                     sheetInfo);
  }
  void DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo) {
    const int32_t count = Get_Count();
    for (int32_t i = 0; i < count; ++i) FList[static_cast<size_t>(i)]->DeleteRange(range, rowCount, colCount, sheetInfo);
  }
  void MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
    const int32_t count = Get_Count();
    for (int32_t i = 0; i < count; ++i) FList[static_cast<size_t>(i)]->MoveRange(range, newRow, newCol, sheetInfo);
  }

private:
  std::vector<std::unique_ptr<T>> FList;
};

} // namespace sarvex
