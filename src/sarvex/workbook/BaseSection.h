#pragma once
// The base of the in-memory sections of a workbook stream (the globals and each sheet): a BOF,
// the section's records, an EOF.
#include <cstdint>
#include <memory>
#include <vector>

#include "sarvex/records/BOFRecord.h"
#include "sarvex/records/EOFRecord.h"
#include "sarvex/records/FutureStorage.h"

namespace sarvex {

class TBaseRecordLoader;
struct TXlsCellRange;

class TBaseSection : public TSarvexObject {
public:
  // Bytes the section writes; a section without BOF or EOF raises "section not loaded".
  virtual int64_t TotalSize(TEncryptionData* encryption, bool sstFlag) const;
  virtual int64_t TotalRangeSize(int32_t sheetIndex, const TXlsCellRange* cellRange, TEncryptionData* encryption,
                                 bool sstFlag) const;
  virtual void LoadFromStream(TBaseRecordLoader& recordLoader, std::unique_ptr<TBOFRecord> first) = 0;
  virtual void SaveToStream(IDataStream& dataStream, TSaveData& saveData) = 0;
  virtual void SaveRangeToStream(IDataStream& dataStream, TSaveData& saveData, int32_t sheetIndex,
                                 const TXlsCellRange* cellRange) = 0;
  // The section in Pocket Excel form; sections without one write nothing.
  virtual void SaveToPxl(TPxlStream& pxlStream, TPxlSaveData& saveData) {}

  void SetBOF(std::unique_ptr<TBOFRecord> record) { BOF = std::move(record); }
  void SetEOF(std::unique_ptr<TEOFRecord> record) { EOF_ = std::move(record); }
  // Keeps extension XML of the section read from an XLSX file, for writing back.
  void AddFutureStorage(std::unique_ptr<TFutureStorageRecord> storage) {
    TFutureStorage::Add(FutureStorage, std::move(storage));
  }

  std::unique_ptr<TBOFRecord> BOF;
  std::unique_ptr<TEOFRecord> EOF_;
  // None until the first fragment is kept.
  std::unique_ptr<TFutureStorage> FutureStorage;
};

// The TEMPLATE record (id 0x0060, empty) of a template workbook.
struct TTemplateRecord {
  static void SaveNewRecord(IDataStream& dataStream) { dataStream.WriteHeader(0x0060, 0); }
  static int32_t GetSize(bool hasTemplate) { return hasTemplate ? 4 : 0; }
};

// The DSF record (id 0x0161) with the value 0.
struct TDSFRecord {
  static void SaveDSF(IDataStream& dataStream) {
    dataStream.WriteHeader(0x0161, 2);
    dataStream.Write16(0);
  }
  static constexpr int32_t StandardSize = 6;
};

// The workbook's TABLESTYLES, TABLESTYLE and TABLESTYLEELEMENT records, kept as read in file
// order and written back unchanged. Null entries are skipped when writing and sizing.
class TTableStyleRecordList : public TSarvexObject {
public:
  void Add(std::unique_ptr<TBaseRecord> record) { FList.push_back(std::move(record)); }
  int32_t Get_Count() const { return static_cast<int32_t>(FList.size()); }
  TBaseRecord* Get_Item(int32_t index) const { return FList.at(static_cast<size_t>(index)).get(); }
  // Appends a copy of every record of the other list; copying a list onto itself is a fault.
  void CopyFrom(const TTableStyleRecordList& other, TSheetInfo* sheetInfo);
  void SaveToStream(IDataStream& dataStream, TSaveData& saveData) const;
  int64_t Get_TotalSize() const;

private:
  std::vector<std::unique_ptr<TBaseRecord>> FList;
};

} // namespace sarvex
