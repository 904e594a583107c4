#pragma once
// Lists of records of one drawing that do not own them: the records add themselves when they are
// made or copied and take themselves out when they are freed. The anchor list is the object
// index of the API: the position of an object's anchor is its index and its place in the
// drawing order.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sarvex/core/XlsMessages.h"

namespace sarvex {

class TEscherBaseClientAnchorRecord;
class TEscherOPTRecord;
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

// The option tables of the sheet that show pictures, in the order they took their first one; a
// table's place (from 1) is the sheet's image number of its shape.
class TEscherOPTCache : public TEscherRecordCache<TEscherOPTRecord> {
public:
  // After a change, every table learns its place again.
  void FixOPTPositions();
};

// A chain of the option tables that bear one shape name; the first added stays first.
struct TLinkedOpts {
  TEscherOPTRecord* Opt = nullptr;
  std::unique_ptr<TLinkedOpts> Next;
};

// Shape names (without regard to case) and shape ids to the option tables of the drawing.
class TEscherOptByNameCache {
public:
  void AddShapeName(TEscherOPTRecord* opt);
  // A table whose shape id is not known yet waits until the next lookup or removal.
  void AddShapeId(TEscherOPTRecord* opt);
  // The table leaves the index (before it is freed or renamed).
  void Remove(const TEscherOPTRecord* opt);
  void RemoveShapeId(int64_t id);
  // "@" and the name when exactly one table bears it, else empty.
  std::u16string Find(std::u16string_view name);
  // The one table bearing the name, or null (none, or several).
  TEscherOPTRecord* FindObj(std::u16string_view name);
  TEscherOPTRecord* FindObjByShapeId(int64_t id);
  // Null when the text is no whole number.
  TEscherOPTRecord* FindObjByShapeId(std::u16string_view id);

private:
  // Files the waiting tables by id; strict raises for one still without an id, else it waits on.
  void FillNotLoaded(bool strict);
  static std::u16string Key(std::u16string_view name);

  std::unordered_map<std::u16string, std::unique_ptr<TLinkedOpts>> ByName;
  std::unordered_map<int64_t, TEscherOPTRecord*> ById;
  std::vector<TEscherOPTRecord*> NotLoaded;
};

} // namespace sarvex
