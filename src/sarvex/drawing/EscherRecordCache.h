#pragma once
// Lists of records of one drawing that do not own them: the records add themselves when they are
// made or copied and take themselves out when they are freed. The anchor list is the object
// index of the API: the position of an object's anchor is its index and its place in the
// drawing order.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "sarvex/core/XlsMessages.h"

namespace sarvex {

class TEscherBaseClientAnchorRecord;
class TSheetInfo;
struct TXlsCellRange;

template <class T>
class TEscherRecordCache {
public:
  TEscherRecordCache() { FList.reserve(4); }
  void Add(T* rec) {
    FList.push_back(rec);
    Sorted = false;
    Changed = true;
  }
  // Takes out the record itself (not an equal one); a record not listed changes nothing.
  void Remove(const T* rec) {
    const auto it = std::find(FList.begin(), FList.end(), rec);
    if (it == FList.end()) return;
    FList.erase(it);
    Changed = true;
  }
  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  T* Item(int32_t index) const {
    if (index < 0 || index >= Count()) XlsMessages::ThrowException(XlsErr::ErrInternal);
    return FList[static_cast<size_t>(index)];
  }
  void Swap(int32_t index1, int32_t index2) {
    std::swap(FList.at(static_cast<size_t>(index1)), FList.at(static_cast<size_t>(index2)));
    Sorted = false;
  }
  const std::vector<T*>& Items() const { return FList; }

  bool Sorted = false;
  bool Changed = false;

protected:
  std::vector<T*> FList;
};

class TEscherAnchorCache : public TEscherRecordCache<TEscherBaseClientAnchorRecord> {
public:
  int32_t VisibleCount() const { return Count(); }
  TEscherBaseClientAnchorRecord* VisibleItem(int32_t index) const { return Item(index); }
  int32_t VisibleIndex(int32_t index) const { return index; }
  // Every anchor, first to last, follows the inserted (or deleted) rows and columns.
  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo* sheetInfo) const;
};

} // namespace sarvex
