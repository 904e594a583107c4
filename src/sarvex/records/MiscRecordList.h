#pragma once
// Records a sheet keeps unread and writes back in their place: the owning raw-record list and
// the holders of scenarios, pivot-table views, data connections and query tables, and the
// workbook's calculation options, which every sheet writes.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/records/BaseRecord.h"

namespace sarvex {

// An owning, ordered list of records of one class; empty entries are skipped when writing and
// sizing.
template <class TRecord>
class TBaseRecordList : public TSarvexObject {
public:
  TBaseRecordList() = default;
  TBaseRecordList(const TBaseRecordList&) = delete;
  TBaseRecordList& operator=(const TBaseRecordList&) = delete;

  void Add(std::unique_ptr<TRecord> record) { FList.push_back(std::move(record)); }
  void Delete(int32_t index) { FList.erase(FList.begin() + index); }
  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  TRecord* Get_Item(int32_t index) const { return FList.at(static_cast<size_t>(index)).get(); }
  // Appends a copy of each record of the other list; copying a list onto itself raises the
  // internal error.
  void CopyFrom(const TBaseRecordList& other, TSheetInfo* sheetInfo) {
    if (&other == this) XlsMessages::ThrowException(XlsErr::ErrInternal);
    FList.reserve(FList.size() + other.FList.size());
    for (const auto& r : other.FList)
      FList.push_back(std::unique_ptr<TRecord>(static_cast<TRecord*>(TBaseRecord::Clone(r.get(), sheetInfo).release())));
  }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const {
    for (const auto& r : FList)
      if (r) r->SaveToStream(dataStream, saveData, 0);
  }
  // Each record in its Pocket Excel form (records without one write nothing).
  void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) const {
    for (const auto& record : FList)
      if (record) record->SaveToPxl(pxlStream, 0, saveData);
  }
  int64_t Get_TotalSize() const {
    int64_t total = 0;
    for (const auto& r : FList)
      if (r) total += r->TotalSize();
    return total;
  }

private:
  std::vector<std::unique_ptr<TRecord>> FList;
};

// An owning, ordered list of records of any kind.
class TMiscRecordList : public TBaseRecordList<TBaseRecord> {};

struct TXlsCellRange;

// A sheet member kept as its records until it is modelled: the records in file order, written
// back unchanged with the whole sheet and left out of a range save.
template <class TList>
class TKeptSheetRecords : public TSarvexObject {
public:
  void Add(std::unique_ptr<TBaseRecord> record) { Records.Add(std::move(record)); }
  int32_t Get_Count() const { return Records.Get_Count(); }
  std::unique_ptr<TList> Clone(TSheetInfo* sheetInfo) const {
    auto copy = std::make_unique<TList>();
    copy->Records.CopyFrom(Records, sheetInfo);
    return copy;
  }
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData, const TXlsCellRange* range) const {
    if (!range) Records.SaveToStream(dataStream, saveData);
  }
  int64_t TotalSize(const TXlsCellRange* range) const { return range ? 0 : Records.Get_TotalSize(); }

  TMiscRecordList Records;
};

class TCalcOptions : public TSarvexObject {
public:
  static constexpr int32_t TotalSize = 42;

  int32_t CalcMode = 1;
  int32_t CalcCount = 100;
  bool RefMode = true;
  bool Iteration = false;
  double Delta = 0.001;
  bool SaveRecalc = true;

  // CALCMODE, CALCCOUNT, REFMODE, ITERATION, DELTA and SAVERECALC.
  void SaveToStream(IDataStream& dataStream) const;
};

// SCENMAN and the SCENARIO records; the scenarios are written even without SCENMAN.
class TScenarios : public TSarvexObject {
public:
  std::unique_ptr<TBaseRecord> ScenMan;
  TMiscRecordList ScenarioRecords;

  std::unique_ptr<TScenarios> Clone(TSheetInfo* sheetInfo) const;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const;
  int64_t TotalSize() const;
};

class TPivotViewList : public TSarvexObject {
public:
  TMiscRecordList PivotRecords;

  std::unique_ptr<TPivotViewList> Clone(TSheetInfo* sheetInfo) const;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const { PivotRecords.SaveToStream(dataStream, saveData); }
  int64_t TotalSize() const { return PivotRecords.Get_TotalSize(); }
};

// DCON and its DCONREF, DCONNAME and DCONBIN records; nothing is written without DCON.
class TDConn : public TSarvexObject {
public:
  std::unique_ptr<TBaseRecord> DCon;
  TMiscRecordList DConRecords;

  std::unique_ptr<TDConn> Clone(TSheetInfo* sheetInfo) const;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const;
  int64_t TotalSize() const;
};

class TQueryTableList : public TSarvexObject {
public:
  TMiscRecordList QueryRecords;

  std::unique_ptr<TQueryTableList> Clone(TSheetInfo* sheetInfo) const;
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const { QueryRecords.SaveToStream(dataStream, saveData); }
  int64_t TotalSize() const { return QueryRecords.Get_TotalSize(); }
};

} // namespace sarvex
