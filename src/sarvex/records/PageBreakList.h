#pragma once
// Manual page breaks of a sheet: horizontal breaks (a page ends above a row) and vertical
// breaks (a page ends left of a column), their sorted lists and their BIFF8 records.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/core/XlsCellRange.h"
#include "sarvex/records/BaseRecord.h"

namespace sarvex {

class TPageBreak : public TSarvexObject {
public:
  static constexpr int32_t Biff8Length = 6;

  TPageBreak(int32_t id, int32_t min, int32_t max, bool pinned) : Pinned(pinned), FId(id), FMin(min), FMax(max) {}

  int32_t GetSearchId() const { return FId; }
  void SetSearchId(int32_t value) { FId = value; }
  int32_t Id() const { return FId; }
  int32_t Min() const { return FMin; }
  int32_t Max() const { return FMax; }
  // Ascending order by Id.
  int32_t CompareTo(const TPageBreak& other) const { return other.FId > FId ? -1 : (other.FId < FId ? 1 : 0); }
  virtual void Biff8Data(IDataStream& dataStream) const = 0;
  virtual std::unique_ptr<TPageBreak> CopyTo() const = 0;

  // Decides whether the break stays when cells are inserted or deleted exactly at it.
  bool Pinned;

protected:
  int32_t FId;
  int32_t FMin;
  int32_t FMax;
};

// A break above row Id, spanning columns Min..Max.
class THPageBreak : public TPageBreak {
public:
  // With expand, a last column of 255 (the BIFF8 edge) becomes the last column of the sheet.
  THPageBreak(int32_t row, int32_t minCol, int32_t maxCol, bool expand, bool pinned);
  void Biff8Data(IDataStream& dataStream) const override;
  std::unique_ptr<TPageBreak> CopyTo() const override { return std::make_unique<THPageBreak>(FId, FMin, FMax, false, Pinned); }
};

// A break left of column Id, spanning rows Min..Max.
class TVPageBreak : public TPageBreak {
public:
  TVPageBreak(int32_t col, int32_t minRow, int32_t maxRow, bool expand, bool pinned);
  void Biff8Data(IDataStream& dataStream) const override;
  std::unique_ptr<TPageBreak> CopyTo() const override { return std::make_unique<TVPageBreak>(FId, FMin, FMax, false, Pinned); }
};

// Loaded HORIZONTALPAGEBREAKS and VERTICALPAGEBREAKS records.
class TBiff8PageBreakRecord : public TxBaseRecord {
public:
  // Raises the invalid-file error when the body is shorter than its count says.
  TBiff8PageBreakRecord(int32_t id, std::vector<uint8_t> data);
  int32_t Count() const { return GetWord(0); }
  int32_t Entry(int32_t i) const { return GetWord(2 + 6 * i); }
  virtual std::unique_ptr<TPageBreak> CreatePageBreak(int32_t i) const = 0;
};

class TBiff8HPageBreakRecord : public TBiff8PageBreakRecord {
public:
  using TBiff8PageBreakRecord::TBiff8PageBreakRecord;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TBiff8HPageBreakRecord>(Id, Data); }
  int32_t Row(int32_t i) const { return Entry(i); }
  std::unique_ptr<TPageBreak> CreatePageBreak(int32_t i) const override;
};

class TBiff8VPageBreakRecord : public TBiff8PageBreakRecord {
public:
  using TBiff8PageBreakRecord::TBiff8PageBreakRecord;
  std::unique_ptr<TBaseRecord> MemberwiseClone() const override { return std::make_unique<TBiff8VPageBreakRecord>(Id, Data); }
  int32_t Col(int32_t i) const { return Entry(i); }
  std::unique_ptr<TPageBreak> CreatePageBreak(int32_t i) const override;
};

// What the XLSX reader fills.
class IPageBreakList {
public:
  virtual ~IPageBreakList() = default;
  virtual void AddBreak(int32_t id, int32_t min, int32_t max, bool pinned) = 0;
};

class TPageBreakList : public TSarvexObject, public IPageBreakList {
public:
  TPageBreakList(int32_t recordId, bool horizontal) : MaxBreaks(1023), RecordId(recordId), FHorizontal(horizontal) {}

  int32_t RealCount() const { return static_cast<int32_t>(FItems.size()); }
  int32_t VirtualCount() const { return std::min(RealCount(), MaxBreaks); }
  bool TooManyPageBreaks() const { return RealCount() > MaxBreaks; }
  const TPageBreak& Item(int32_t index) const { return *FItems.at(static_cast<size_t>(index)); }
  const TPageBreak& GetItem(int32_t index) const { return Item(index); }

  // Sorting does not change what the list holds, so readers of a const list may sort it.
  void Sort() const;
  bool Find(int32_t id, int32_t& index) const;
  void Clear() { FItems.clear(); }

  // Appends exactly this break, without searching.
  void AddBreak(int32_t id, int32_t min, int32_t max, bool pinned) override;
  // A break across the whole sheet, unless the row or column already has one.
  void AddBreak(int32_t id, bool pinned);
  void DeleteBreak(int32_t id);
  bool HasPageBreak(int32_t id) const {
    int32_t i;
    return Find(id, i);
  }
  void CopyFrom(const TPageBreakList* other);
  // Merges a loaded record; entries that repeat a break already there are skipped.
  void AddRecord(const TBiff8PageBreakRecord& record);

  // The breaks at and after index move by count; a pinned break exactly at index stays. A shift
  // past the last row or column raises "too many rows/columns" before any break moves.
  void Insert(int32_t index, int32_t count);
  // Breaks inside the deleted block are removed, later ones move back.
  void Delete(int32_t index, int32_t count);

  void CalcIncludedRangeRecords(const TXlsCellRange& range, int32_t& first, int32_t& count) const;

  // A null range writes the whole list. More than MaxBreaks breaks raise error 36 when the save
  // data asks for it, else they are reported once to the trace and only the first MaxBreaks are
  // written.
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const;
  void SaveAllToStream(IDataStream& dataStream, TSaveData& saveData) const;
  void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange& range) const;
  void SaveToStreamExt(IDataStream& dataStream, int32_t first, int32_t count) const;
  int64_t TotalSize(const TXlsCellRange* range) const { return range ? TotalRangeSize(*range) : TotalSizeAll(); }
  int64_t TotalSizeAll() const { return TotalSizeExt(VirtualCount()); }
  int64_t TotalRangeSize(const TXlsCellRange& range) const;
  static int64_t TotalSizeExt(int32_t count) { return count <= 0 ? 0 : 6 + 6 * static_cast<int64_t>(count); }

  const int32_t MaxBreaks;
  const int32_t RecordId;
  mutable bool Sorted = false;

protected:
  std::unique_ptr<TPageBreak> MakeBreak(int32_t id, int32_t min, int32_t max, bool pinned) const;
  int32_t MaxId() const;
  [[noreturn]] void RaiseTooFar(int32_t id) const;
  void ReportTooMany(IDataStream& dataStream, TSaveData& saveData) const;

  mutable std::vector<std::unique_ptr<TPageBreak>> FItems;
  bool FHorizontal;
};

class THPageBreakList : public TPageBreakList {
public:
  THPageBreakList() : TPageBreakList(0x001B, true) {}
  using TPageBreakList::AddBreak;
  void InsertRows(int32_t row, int32_t count) { Insert(row, count); }
  void DeleteRows(int32_t row, int32_t count) { Delete(row, count); }
};

class TVPageBreakList : public TPageBreakList {
public:
  TVPageBreakList() : TPageBreakList(0x001A, false) {}
  using TPageBreakList::AddBreak;
  void AddBiff8Record(const TBiff8PageBreakRecord& record) { AddRecord(record); }
  void InsertCols(int32_t col, int32_t count) { Insert(col, count); }
  void DeleteCols(int32_t col, int32_t count) { Delete(col, count); }
};

} // namespace sarvex
