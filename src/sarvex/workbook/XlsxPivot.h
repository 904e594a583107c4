#pragma once
// Pivot caches and pivot tables of an XLSX workbook. They are kept as the XML they were read
// from: the root element's attributes and one record per child element. Only what depends on
// cell positions is parsed, the source range of a cache and the location of a table, so that
// those follow inserted, deleted and moved cells; everything else is written back as read.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sarvex/core/XlsCellRange.h"
#include "sarvex/records/FutureStorage.h"
#include "sarvex/workbook/MemberGuard.h"

namespace sarvex {

class TDeletedRanges;
class TNameRecordList;
class TWorkbook;
class TSheet;
class TSheetInfo;

// Where cells change: the sheet whose cells move and its name, and, for a pivot table, the sheet
// that holds it.
struct TPivotRangeChange {
  int32_t ChangedSheet = -1;
  std::u16string ChangedSheetName;
  int32_t TableSheet = -1;
};

// Edge arithmetic on a range when cells are inserted, deleted (negative counts) or moved. An edge
// that would start past the sheet raises "too many rows" or "too many columns"; a last edge
// pushed past it is cut back.
class TRangeManipulator {
public:
  // block: the inserted or deleted cells; rowCount and colCount: how many times its height and
  // width; minExtraRows: the rows a range keeps below its top at least.
  static void ArrangeInsertRange(TXlsCellRange& range, const TXlsCellRange& block, int32_t rowCount,
                                 int32_t minExtraRows, int32_t colCount);
  // Only a range lying wholly inside block moves with it.
  static void ArrangeMoveRange(TXlsCellRange& range, const TXlsCellRange& block, int32_t newRow, int32_t newCol);
  // Deleting block (negative counts) removes every row or every column of range.
  static bool IsEmptiedBy(const TXlsCellRange& range, const TXlsCellRange& block, int32_t rowCount, int32_t colCount);
};

// One child element of a cache or pivot table definition, kept as its XML.
class TXlsxPivotRecord : public TFutureStorageRecord {
public:
  explicit TXlsxPivotRecord(std::u16string_view xml) : TFutureStorageRecord(xml) {}
  virtual std::unique_ptr<TXlsxPivotRecord> ClonePivotRecord() const {
    return std::unique_ptr<TXlsxPivotRecord>(new TXlsxPivotRecord(*this));
  }
  // Records that hold cell positions.
  virtual bool HasRanges() const { return false; }
  virtual void ArrangeInsertRange(const TXlsCellRange&, int32_t, int32_t, const TPivotRangeChange&) {}
  virtual void ArrangeMoveRange(const TXlsCellRange&, int32_t, int32_t, const TPivotRangeChange&) {}
  virtual bool IsEmptiedBy(const TXlsCellRange&, int32_t, int32_t, const TPivotRangeChange&) const { return false; }
  virtual void UpdateDeletedRanges(TDeletedRanges&, TNameRecordList&) const {}

protected:
  TXlsxPivotRecord(const TXlsxPivotRecord&) = default;
};

// A child of a cache definition.
class TXlsxPivotCacheRecord : public TXlsxPivotRecord {
public:
  using TXlsxPivotRecord::TXlsxPivotRecord;
  std::unique_ptr<TXlsxPivotRecord> ClonePivotRecord() const override {
    return std::unique_ptr<TXlsxPivotRecord>(new TXlsxPivotCacheRecord(*this));
  }
};

// A child of a pivot table definition.
class TXlsxPivotTableRecord : public TXlsxPivotRecord {
public:
  using TXlsxPivotRecord::TXlsxPivotRecord;
  std::unique_ptr<TXlsxPivotRecord> ClonePivotRecord() const override {
    return std::unique_ptr<TXlsxPivotRecord>(new TXlsxPivotTableRecord(*this));
  }
};

// Cells on a sheet, or a defined name, that feed a cache.
struct TWorksheetSource {
  TXlsCellRange Range = TXlsCellRange::Null(); // 0-based; null without "ref"
  std::u16string Name;
  std::u16string Sheet;
  // The range follows changes on the sheet its sheet text names, in any letter case.
  bool Follows(const TPivotRangeChange& change) const;
};

struct TRangeSet {
  int32_t I1 = -1, I2 = -1, I3 = -1, I4 = -1; // page items; -1 when absent
  TWorksheetSource Source;
};

struct TConsolidation {
  bool AutoPage = false;
  std::u16string Pages; // the "pages" element as read, or empty
  std::vector<TRangeSet> RangeSets;
};

// The source of a cache on cells of the workbook.
class TCacheSourceRecord : public TXlsxPivotCacheRecord {
public:
  TCacheSourceRecord() : TXlsxPivotCacheRecord(std::u16string_view()) {}
  std::unique_ptr<TXlsxPivotRecord> ClonePivotRecord() const override {
    return std::unique_ptr<TXlsxPivotRecord>(new TCacheSourceRecord(*this));
  }
  bool HasRanges() const override { return true; }
  void ArrangeInsertRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                          const TPivotRangeChange& change) override;
  void ArrangeMoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol,
                        const TPivotRangeChange& change) override;
  bool IsEmptiedBy(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                   const TPivotRangeChange& change) const override;
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges, TNameRecordList& names) const override;
  // Sources naming the sheet oldName (in any letter case) name newName.
  void RenameSheet(std::u16string_view oldName, std::u16string_view newName);

  std::u16string Type;
  int64_t ConnectionId = -1;
  std::optional<TWorksheetSource> WorksheetSource;
  std::optional<TConsolidation> Consolidation;
  // Other children (an extension list), as read.
  std::vector<std::u16string> KeptChildren;

private:
  TCacheSourceRecord(const TCacheSourceRecord&) = default;
  template <class F> void ForEachSource(F&& f);
  template <class F> void ForEachSource(F&& f) const;
};

// Where a pivot table sits on its sheet.
class TXlsxPivotLocationRecord : public TXlsxPivotTableRecord {
public:
  TXlsxPivotLocationRecord() : TXlsxPivotTableRecord(std::u16string_view()) {}
  std::unique_ptr<TXlsxPivotRecord> ClonePivotRecord() const override {
    return std::unique_ptr<TXlsxPivotRecord>(new TXlsxPivotLocationRecord(*this));
  }
  bool HasRanges() const override { return true; }
  void ArrangeInsertRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                          const TPivotRangeChange& change) override;
  void ArrangeMoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol,
                        const TPivotRangeChange& change) override;
  bool IsEmptiedBy(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                   const TPivotRangeChange& change) const override;

  TXlsCellRange Ref = TXlsCellRange::Null();
  int32_t FirstHeaderRow = 0, FirstDataRow = 0, FirstDataCol = 0, RowPageCount = 0, ColPageCount = 0;

private:
  TXlsxPivotLocationRecord(const TXlsxPivotLocationRecord&) = default;
};

// What caches and pivot tables share: the root attributes in document order and the records.
class TXlsxPivot {
public:
  virtual ~TXlsxPivot() = default;
  virtual int64_t Get_CacheId() const = 0;

  std::vector<TXlsxAttribute> Attributes;
  std::vector<std::unique_ptr<TXlsxPivotRecord>> Records;

  // Runs the edit on copies of the records holding cells: raises as the edit would.
  void CheckInsertRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                        const TPivotRangeChange& change) const;
  void CheckMoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol, const TPivotRangeChange& change) const;
  bool IsEmptiedBy(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                   const TPivotRangeChange& change) const;
  void ArrangeInsertRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                          const TPivotRangeChange& change);
  void ArrangeMoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol, const TPivotRangeChange& change);

protected:
  TXlsxPivot() = default;
  void CopyContentTo(TXlsxPivot& dest) const;
};

class TXlsxPivotCache : public TXlsxPivot {
public:
  int64_t Get_CacheId() const override { return CacheId; }
  std::unique_ptr<TXlsxPivotCache> Clone() const;
  // The first cache-source record, or null.
  const TCacheSourceRecord* CacheSource() const;

  int64_t CacheId = -1;
  std::u16string PartName; // set by the writer
  bool Used = false;
  bool ListedInPivotCaches = false;
  bool ListedInTimelinePivotCaches = false;
};

class TXlsxPivotTable : public TXlsxPivot {
public:
  int64_t Get_CacheId() const override { return Cache ? Cache->CacheId : -1; }
  // The copy refers to the same cache.
  std::unique_ptr<TXlsxPivotTable> Clone() const;
  // The "name" attribute.
  std::u16string Name() const;
  // The location record, or null.
  const TXlsxPivotLocationRecord* Location() const;

  TXlsxPivotCache* Cache = nullptr; // one of the workbook's caches; not owned
};

// An owning list of caches or pivot tables, in document order.
template <class TPivot> class TXlsxPivotList {
public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TPivot& Item(int32_t index) const { return *FItems.at(static_cast<size_t>(index)); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }
  // Appends a clone of each item.
  void CopyTo(TXlsxPivotList& dest) const {
    for (const auto& item : FItems) dest.FItems.push_back(item->Clone());
  }
  void ArrangeInsertRange(const TXlsCellRange& block, int32_t rowCount, int32_t colCount,
                          const TPivotRangeChange& change) {
    for (const auto& item : FItems) item->ArrangeInsertRange(block, rowCount, colCount, change);
  }
  void ArrangeMoveRange(const TXlsCellRange& block, int32_t newRow, int32_t newCol, const TPivotRangeChange& change) {
    for (const auto& item : FItems) item->ArrangeMoveRange(block, newRow, newCol, change);
  }

protected:
  std::vector<std::unique_ptr<TPivot>> FItems;
};

// The workbook's caches, with the cache of each id as the file gave them.
class TXlsxPivotCacheList : public TXlsxPivotList<TXlsxPivotCache> {
public:
  // Appends the cache; a later cache with the same id takes the id's entry, and false is returned.
  bool Add(std::unique_ptr<TXlsxPivotCache> cache);
  TXlsxPivotCache* FindCacheFromDisk(int64_t cacheId) const;
  // Deletes the caches that no pivot table uses and no timeline lists; clears the used flags.
  void RemoveUnusedCaches();
  // A named source keeps its defined name alive.
  void UpdateDeletedRanges(TDeletedRanges& deletedRanges, TNameRecordList& names) const;
  // Position in the list, or -1.
  int32_t IndexOf(const TXlsxPivotCache* cache) const;
  // A sheet renamed: the sources on it follow the new name.
  void RenameSourceSheet(std::u16string_view oldName, std::u16string_view newName);

private:
  std::map<int64_t, TXlsxPivotCache*> FFromDisk;
};

// The pivot tables of one sheet.
class TXlsxPivotTableList : public TXlsxPivotList<TXlsxPivotTable> {
public:
  TXlsxPivotTable& Add();
  // Deletes the tables without a cache and marks the caches of the others used; returns the names
  // of the tables deleted.
  std::vector<std::u16string> MarkUsedCacheIds();
};

// Workbook-wide pivot operations the workbook model calls.
namespace XlsxPivots {
// After an XLSX load: tables naming no cache go and the others mark the caches they use (the
// workbook then drops the unused ones, TWorkbook::FixPivotTables). Each table dropped is
// reported on the trace.
void CleanUp(TWorkbook& workbook);

// The pivot tables and caches, named for a save to a format that cannot hold them.
std::vector<TMemberUse> Members(const TWorkbook& workbook);

// The pivot tables of a sheet copy. A copy into another workbook takes a copy of each cache its
// tables use, under a cache id free there.
void CopyTables(const TSheet& source, TSheet& dest, const TSheetInfo* sheetInfo);

// A cell edit on a sheet checked and applied in two steps, so that a refused edit leaves every
// pivot as it was: the constructor raises when the pivots cannot follow (an edge pushed off the
// sheet, or a deletion that would take every row or column of a source or a location, which
// names the pivot table); Commit applies it once the cells have changed. Negative counts delete.
class TRangeEdit {
public:
  TRangeEdit(TWorkbook& workbook, int32_t sheet, const TXlsCellRange& block, int32_t rowCount, int32_t colCount);
  TRangeEdit(TWorkbook& workbook, int32_t sheet, const TXlsCellRange& block, int32_t newRow, int32_t newCol,
             bool move);
  void Commit();

private:
  TWorkbook& FWorkbook;
  TPivotRangeChange FChange;
  TXlsCellRange FBlock;
  int32_t FRowOrNewRow, FColOrNewCol;
  bool FMove;
};
} // namespace XlsxPivots

} // namespace sarvex
