#pragma once
// The base of the in-memory sections of a workbook stream (the globals and each sheet): a BOF,
// the section's records, an EOF.
#include <cstdint>
#include <memory>

#include "sarvex/model/BOFRecord.h"
#include "sarvex/model/EOFRecord.h"

namespace sarvex {

class TBaseRecordLoader;
class TXlsCellRange;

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

  void SetBOF(std::unique_ptr<TBOFRecord> record) { BOF = std::move(record); }
  void SetEOF(std::unique_ptr<TEOFRecord> record) { EOF_ = std::move(record); }

  std::unique_ptr<TBOFRecord> BOF;
  std::unique_ptr<TEOFRecord> EOF_;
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

} // namespace sarvex
