#pragma once
// The records of a BIFF8 chart substream as a tree: each BEGIN/END pair becomes the child list of
// the record before it. Records keep their bodies as read and are written back unchanged; the
// chart's cache indexes its linked-data and series records wherever they sit in the tree.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/SarvexException.h"
#include "sarvex/core/UIColor.h"
#include "sarvex/records/BaseRecord.h"
#include "sarvex/records/RawRecord.h"

namespace sarvex {

class TChartAIRecord;
class TChartSeriesRecord;
class TChartCache;
class TChartRecordList;
class TDeletedRanges;
class TSheetInfo;
class TWorkbookGlobals;
struct TXlsCellRange;

namespace ChartIds {
inline constexpr int32_t Chart = 0x1002;
inline constexpr int32_t Begin = 0x1033;
inline constexpr int32_t End = 0x1034;
inline constexpr int32_t StartBlock = 0x0852;
inline constexpr int32_t EndBlock = 0x0853;
} // namespace ChartIds

// Deepest nesting of BEGIN/END blocks a chart may have; loading refuses deeper charts, so every
// walk over a tree (save, size, copy, free) stays within this many levels.
inline constexpr int32_t MaxChartDepth = 64;

class TChartBaseRecord : public TxBaseRecord {
public:
  using TxBaseRecord::TxBaseRecord;
  ~TChartBaseRecord() override;

  // A record with children is copied only through CopyTo: this raises the internal error then.
  std::unique_ptr<TBaseRecord> DoCopyTo(TSheetInfo* sheetInfo) const override;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override;
  // The record, then each child (BEGIN first, END last).
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const override;
  int32_t TotalSize() const override;
  int32_t TotalSizeNoHeaders() const override;
  // A copy for the chart whose cache is given, children included, registered in that cache as
  // they are added.
  virtual std::unique_ptr<TChartBaseRecord> CopyTo(TChartCache* cache, TSheetInfo* sheetInfo) const;

  // The byte at pos of the body; past its end the library's range error, as the word getters.
  uint8_t GetByte(int32_t pos) const {
    if (pos < 0 || static_cast<size_t>(pos) >= Data.size()) throw ERangeError(u"Range check error");
    return Data[static_cast<size_t>(pos)];
  }

  // Makes list the record's children. Children it had before are freed, and leave their chart's
  // cache as they go.
  void CreateChildren(std::unique_ptr<TChartRecordList> list);
  bool HasChildren() const;
  // Levels of blocks below this record (0 without children).
  int32_t Depth() const;

  // The last child of class T, searching from the end; null when there is none.
  template <class T>
  T* FindRec() const;
  // Position of the last child of class T, or -1.
  template <class T>
  int32_t FindRecPos() const;
  // Every child of class T in list order.
  template <class T>
  std::vector<T*> FindAllRec() const;

  // A BIFF8 colour long (red in the low byte, then green, then blue; the top byte ignored).
  static TUIColor ColorFromLong(int64_t value);
  // Re-homes the font index of each formatting run of destData (runs of runSize bytes, the first
  // at firstRunOffset; the font index 2 bytes into a run) from the source workbook's fonts to the
  // destination's. Nothing happens without source globals; arrays of different lengths raise the
  // internal error.
  static void AdaptRTF(int32_t firstRunOffset, int32_t runSize, TWorkbookGlobals* sourceGlobals,
                       std::vector<uint8_t>& destData, const std::vector<uint8_t>& sourceData,
                       TWorkbookGlobals* destGlobals);

  std::unique_ptr<TChartRecordList> Children;
};

// Chart records kept as read, and the base of every modelled chart record but linked data.
class TxChartBaseRecord : public TChartBaseRecord {
public:
  using TChartBaseRecord::TChartBaseRecord;
};

// Chart record classes without fields of their own: clones of the right class.
template <class Derived, class Base = TxChartBaseRecord>
class TChartRecordOf : public TRawRecordOf<Derived, Base> {
public:
  using TRawRecordOf<Derived, Base>::TRawRecordOf;
};

class TBeginRecord : public TChartRecordOf<TBeginRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  TBeginRecord() : TChartRecordOf(ChartIds::Begin, {}) {}
};

class TEndRecord : public TChartRecordOf<TEndRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  TEndRecord() : TChartRecordOf(ChartIds::End, {}) {}
};

// An owning, ordered list of chart records (and the few plain records a chart block holds).
class TChartBaseRecordList : public TSarvexObject {
public:
  TChartBaseRecordList() = default;
  TChartBaseRecordList(const TChartBaseRecordList&) = delete;
  TChartBaseRecordList& operator=(const TChartBaseRecordList&) = delete;
  ~TChartBaseRecordList() override;

  int32_t Add(std::unique_ptr<TBaseRecord> record);
  void Insert(int32_t index, std::unique_ptr<TBaseRecord> record);
  // Frees the record at index (OnDelete first).
  void Delete(int32_t index);
  // Takes the record at index out of the list without freeing it (OnDelete first).
  std::unique_ptr<TBaseRecord> Extract(int32_t index);
  void Clear();
  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  TBaseRecord* Get_Item(int32_t index) const { return FList.at(static_cast<size_t>(index)).get(); }
  // Appends a copy of each record of source; copying a list into itself raises the internal error.
  void CopyFrom(const TChartBaseRecordList& source, TSheetInfo* sheetInfo);
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, int32_t row) const;
  int64_t Get_TotalSize() const;
  int64_t Get_TotalSizeNoHeaders() const;

  template <class T>
  bool FindRec(T*& result) const {
    for (int32_t i = Get_Count() - 1; i >= 0; --i)
      if (auto* r = dynamic_cast<T*>(FList[static_cast<size_t>(i)].get())) {
        result = r;
        return true;
      }
    result = nullptr;
    return false;
  }
  template <class T>
  int32_t FindRecPos() const {
    for (int32_t i = Get_Count() - 1; i >= 0; --i)
      if (dynamic_cast<T*>(FList[static_cast<size_t>(i)].get())) return i;
    return -1;
  }
  template <class T>
  std::vector<T*> FindAllRec() const {
    std::vector<T*> result;
    for (const auto& r : FList)
      if (auto* t = dynamic_cast<T*>(r.get())) result.push_back(t);
    return result;
  }

  // A new empty list of the same kind bound to cache.
  virtual std::unique_ptr<TChartRecordList> CreateNewInstance(TChartCache* cache) const = 0;

protected:
  virtual std::unique_ptr<TBaseRecord> CloneRecord(const TBaseRecord& record, TSheetInfo* sheetInfo) const;
  virtual void OnAdd(TBaseRecord* record) {}
  virtual void OnDelete(TBaseRecord* record) {}
  // Frees every record without notifications (for destructors).
  void FreeAll();

private:
  std::vector<std::unique_ptr<TBaseRecord>> FList;
};

// The non-owning list of a chart's linked-data records, in the order they were added.
class TChartAIRecordCache : public TSarvexObject {
public:
  void Add(TChartAIRecord* record) { FList.push_back(record); }
  void Remove(TChartAIRecord* record);
  void Clear() { FList.clear(); }
  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  TChartAIRecord* Get_Item(int32_t index) const { return FList.at(static_cast<size_t>(index)); }

  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo);
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo);
  void ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo);
  void ArrangeCopySheet(TSheetInfo& sheetInfo);
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges);
  bool HasExternRefs() const;

private:
  std::vector<TChartAIRecord*> FList;
};

// The non-owning list of a chart's series; after loading only series without a parent, so its
// index is the series index of the chart API.
class TChartSeriesRecordCache : public TSarvexObject {
public:
  void Add(TChartSeriesRecord* record) { FList.push_back(record); }
  // Takes record out of the list and out of the related series of every series the list reaches,
  // so no series keeps it once it is freed.
  void Remove(TChartSeriesRecord* record);
  void Clear() { FList.clear(); }
  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  TChartSeriesRecord* Get_Item(int32_t index) const { return FList.at(static_cast<size_t>(index)); }
  // Moves trend lines and error bars out of the list into their parent series' related series.
  void GroupPseudoSeries();

private:
  std::vector<TChartSeriesRecord*> FList;
};

class TBaseChartCache : public TSarvexObject {};

// One per chart, shared by every list of its tree.
class TChartCache : public TBaseChartCache {
public:
  TChartCache();
  ~TChartCache() override;

  void GroupPseudoSeries() { SeriesRecords->GroupPseudoSeries(); }

  std::unique_ptr<TChartAIRecordCache> AIRecords;
  std::unique_ptr<TChartSeriesRecordCache> SeriesRecords;
};

// The list of a chart's top level (owning the chart's cache) and of every Children list. A child
// list that is freed takes its records out of the cache, however its owner lets it go (a block
// replaced, a record dropped before it joined the tree), so the cache never keeps a freed record.
class TChartRecordList : public TChartBaseRecordList {
public:
  // A top-level list with a new cache of its own.
  TChartRecordList();
  // A child list using cache (not owned).
  explicit TChartRecordList(TChartCache* cache);
  ~TChartRecordList() override;

  TChartCache* GetCache() const { return Cache; }
  std::unique_ptr<TChartRecordList> CreateNewInstance(TChartCache* cache) const override;

  void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount, TSheetInfo& sheetInfo) {
    Cache->AIRecords->ArrangeInsertRange(range, rowCount, colCount, sheetInfo);
  }
  void ArrangeMoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, TSheetInfo& sheetInfo) {
    Cache->AIRecords->ArrangeMoveRange(range, newRow, newCol, sheetInfo);
  }
  void ArrangeCopyRange(int32_t rowOffset, int32_t colOffset, TSheetInfo& sheetInfo) {
    Cache->AIRecords->ArrangeCopyRange(rowOffset, colOffset, sheetInfo);
  }
  void ArrangeCopySheet(TSheetInfo& sheetInfo) { Cache->AIRecords->ArrangeCopySheet(sheetInfo); }
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges) { Cache->AIRecords->UpdateDeletedRanges(deletedRanges); }
  bool HasExternRefs() const { return Cache->AIRecords->HasExternRefs(); }

  TChartCache* Cache;
  bool OwnsCache;

protected:
  std::unique_ptr<TBaseRecord> CloneRecord(const TBaseRecord& record, TSheetInfo* sheetInfo) const override;
  void OnAdd(TBaseRecord* record) override;
  void OnDelete(TBaseRecord* record) override;

private:
  std::unique_ptr<TChartCache> FOwnedCache;
};

template <class T>
T* TChartBaseRecord::FindRec() const {
  T* result = nullptr;
  if (Children) Children->FindRec<T>(result);
  return result;
}

template <class T>
int32_t TChartBaseRecord::FindRecPos() const {
  return Children ? Children->FindRecPos<T>() : -1;
}

template <class T>
std::vector<T*> TChartBaseRecord::FindAllRec() const {
  return Children ? Children->FindAllRec<T>() : std::vector<T*>{};
}

// Future and layout records chart code inspects.
class TStartBlockRecord : public TChartRecordOf<TStartBlockRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_ObjectKind() const { return GetWord(4); }
};

class TEndBlockRecord : public TChartRecordOf<TEndBlockRecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  int32_t Get_ObjectKind() const { return GetWord(4); }
};

class TCrtLayout12Record : public TChartRecordOf<TCrtLayout12Record> {
public:
  using TChartRecordOf::TChartRecordOf;
  // The checksum is neither verified nor recomputed: the bytes are written back as read.
  bool CheckCRC() const { return true; }
  int32_t LegendType() const { return (GetWord(16) >> 1) & 0x0F; }
};

class TCrtLayout12ARecord : public TChartRecordOf<TCrtLayout12ARecord> {
public:
  using TChartRecordOf::TChartRecordOf;
  bool CheckCRC() const { return true; }
  bool CanOverlap() const { return (GetByte(16) & 1) != 0; }
};

// Not a chart record: it never owns children.
class TCrtMlFrtRecord : public TRawRecordOf<TCrtMlFrtRecord> {
public:
  using TRawRecordOf::TRawRecordOf;
  int32_t Get_ChainSize() const { return GetWord(12); }
  int32_t Get_ChainType() const { return GetWord(18); }
  // The marker type an extension chain gives a series, or defaultType.
  int32_t CalcMarkerType(int32_t defaultType) const;
};

} // namespace sarvex
